// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colour picker the page opens for a DPI stage or the lighting: a hue and saturation field with a
// brightness bar, sixteen preset swatches, red, green and blue entry fields and a preview. It opens
// at a screen point below the button that asked for it and returns the chosen colour on OK.

#include "ui/window_base.h"

#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace velkaro {

namespace ui {
class Control;
class ColorPalette;
class Edit;
} // namespace ui

class CDpiColorWnd : public ui::WindowBase {
  public:
    // Swatch N ("mouse_dpi_color_N") gives preset N - 1.
    static constexpr std::array<uint32_t, 16> kPresetColours = {
        0xFF00FFFF, 0xFF6CFF00, 0xFF7F00FF, 0xFF007FFF, 0xFF0000FF, 0xFF7FFF00, 0xFFFF5400, 0xFFFF7F00,
        0xFFFFB400, 0xFFFFFF00, 0xFFFF0000, 0xFFFF00FF, 0xFF1EB40A, 0xFF48B1FF, 0xFFFF48B0, 0xFFFFFFFF};

    CDpiColorWnd();
    ~CDpiColorWnd() override;

    // When set, the object deletes itself once its window is gone (it must then live on the heap).
    bool selfDelete = false;
    // 0xFFRRGGBB: the start colour before create, the chosen one after a close with 1.
    uint32_t colour = 0xFF000000;
    // Where the window's top-left corner goes, in screen pixels.
    QPoint openAt;
    // The button the dialog belongs to, on the screen (empty: none): where the point would put the
    // dialog off the screen, it goes where the button stays visible.
    QRect anchor;

    QString windowClassName() const override { return QStringLiteral("DpiColorWnd"); }
    QString layoutFile() const override { return QStringLiteral("DpiColorDialog.xml"); }
    void initWindow() override;
    void OnClick(ui::Notification& n) override;
    void Notify(ui::Notification& n) override;
    void OnFinalMessage() override;

    // The page's calling sequence: over parent, at the point, modal. The chosen colour on OK;
    // nothing when cancelled, closed, or when the window could not be built.
    static std::optional<uint32_t> pick(ui::WindowBase* parent, uint32_t start, QPoint at, QRect anchor = {});

  private:
    void showColour(uint32_t argb);
    void componentEdited(ui::Edit* edit, int shift);

    ui::Control* confirm_ = nullptr;
    ui::Control* cancel_ = nullptr;
    ui::Control* close_ = nullptr;
    ui::Control* preview_ = nullptr;
    std::array<ui::Control*, 16> swatches_{};
    ui::ColorPalette* palette_ = nullptr;
    ui::Edit* red_ = nullptr;
    ui::Edit* green_ = nullptr;
    ui::Edit* blue_ = nullptr;
};

} // namespace velkaro
