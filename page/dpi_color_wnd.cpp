// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/dpi_color_wnd.h"

#include "ui/controls.h"
#include "ui/placement.h"
#include "ui/window_constants.h"

#include <algorithm>

namespace velkaro {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// Shifts of 16, 8 and 0 give red, green and blue. For 0xFF7F00FF they return 127, 0 and 255.
int component(uint32_t argb, int shift) {
    return int((argb >> shift) & 0xFFu);
}

// The edit's text as a decimal number, as far as it reads as one ("12ab" is 12, "ab" is 0).
int decimalValue(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    // One sign at most is consumed. "-5" gives -5, which componentEdited then raises to 0.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // The loop caps the value at 1,000,000 after each digit, so a very long entry cannot overflow.
    // The cap is far above 255, so such an entry still ends up as 255.
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i].unicode() - u'0'), 1'000'000);
    return int(negative ? -value : value);
}

} // namespace

CDpiColorWnd::CDpiColorWnd() = default;
CDpiColorWnd::~CDpiColorWnd() = default;

// Reads openAt, anchor and colour, so they must be set before the window is created, as pick does.
void CDpiColorWnd::initWindow() {
    // The layout's size: room for the title strip and swatches one can hit. Kept on the usable
    // part of the screen that holds the point, clear of the button where there is room for that.
    const QRect wanted(openAt, windowRect().size());
    // Without a button, a single pixel at the wanted point stands in for it, so a screen can still
    // be chosen. The dialog may then cover that pixel, whereas it has to avoid a real button.
    const QRect button = anchor.isEmpty() ? QRect(openAt, QSize(1, 1)) : anchor;
    const QRect r = ui::placePopup(wanted, ui::availableArea(button), button,
                                   anchor.isEmpty() ? ui::AnchorRule::MayCover : ui::AnchorRule::Avoid);
    moveWindow(r.left(), r.top(), r.width(), r.height(), false);

    confirm_ = findControl(QStringLiteral("confirm_btn"));
    cancel_ = findControl(QStringLiteral("cancel_btn"));
    close_ = findControl(QStringLiteral("close_btn"));
    preview_ = findControl(QStringLiteral("color_show_control"));
    for (size_t i = 0; i < swatches_.size(); ++i)
        swatches_[i] = findControl(QStringLiteral("mouse_dpi_color_%1").arg(i + 1));
    palette_ = find<ui::ColorPalette>(QStringLiteral("ColorPallet"));
    red_ = find<ui::Edit>(QStringLiteral("r_edit"));
    green_ = find<ui::Edit>(QStringLiteral("g_edit"));
    blue_ = find<ui::Edit>(QStringLiteral("b_edit"));

    // Forces the alpha byte, so a start colour given without one is still shown and returned as
    // opaque.
    colour |= kOpaque;
    showColour(colour);
}

void CDpiColorWnd::showColour(uint32_t argb) {
    if (palette_) palette_->setSelectColor(argb);
    if (preview_) preview_->setBkColor(argb);
    if (red_) red_->setText(QString::number(component(argb, 16)));
    if (green_) green_->setText(QString::number(component(argb, 8)));
    if (blue_) blue_->setText(QString::number(component(argb, 0)));
}

// Takes over one typed component. The field is rewritten only if the number was out of range, so
// normal typing keeps its caret; "300" becomes 255, and an empty field counts as 0 without being
// filled in.
void CDpiColorWnd::componentEdited(ui::Edit* edit, int shift) {
    const int typed = decimalValue(edit->text());
    const int value = std::clamp(typed, 0, 255);
    if (value != typed) {
        edit->setText(QString::number(value));
        edit->setSel(-1, -1);
    }
    // Clears the component's eight bits and puts the new value there. With 0xFF102030, shift 8 and
    // value 255, the result is 0xFF10FF30.
    colour = (colour & ~(0xFFu << shift)) | (uint32_t(value) << shift) | kOpaque;
    if (palette_) palette_->setSelectColor(colour);
    if (preview_) preview_->setBkColor(colour);
}

void CDpiColorWnd::Notify(ui::Notification& n) {
    if (n.type == QLatin1String("click")) {
        WindowBase::Notify(n); // to OnClick
        return;
    }
    // Dropped before the comparisons because a null sender would equal the pointer of a control
    // that was not found.
    if (n.sender == nullptr) return;
    if ((n.type == QLatin1String("colorchanged") || n.type == QLatin1String("colorchangedbuttonup")) &&
        n.sender == palette_) {
        // The palette is the source here, so its colour is copied to the preview and the fields
        // without setting it on the palette again, as showColour would.
        colour = palette_->selectColor() | kOpaque;
        if (preview_) preview_->setBkColor(colour);
        if (red_) red_->setText(QString::number(component(colour, 16)));
        if (green_) green_->setText(QString::number(component(colour, 8)));
        if (blue_) blue_->setText(QString::number(component(colour, 0)));
        return;
    }
    if (n.type == QLatin1String("textchanged")) {
        if (n.sender == red_)
            componentEdited(red_, 16);
        else if (n.sender == green_)
            componentEdited(green_, 8);
        else if (n.sender == blue_)
            componentEdited(blue_, 0);
    }
}

void CDpiColorWnd::OnClick(ui::Notification& n) {
    if (n.sender == nullptr) return;
    // The number passed to close is what showModal returns in pick, where only 1 yields a colour.
    if (n.sender == confirm_) return close(1);
    if (n.sender == cancel_ || n.sender == close_) return close(0);
    for (size_t i = 0; i < swatches_.size(); ++i) {
        if (n.sender != swatches_[i]) continue;
        colour = kPresetColours[i];
        showColour(colour);
        return;
    }
}

void CDpiColorWnd::OnFinalMessage() {
    // Deleting must stay the last step, as no member may be touched afterwards.
    if (selfDelete) delete this;
}

std::optional<uint32_t> CDpiColorWnd::pick(ui::WindowBase* parent, uint32_t start, QPoint at, QRect anchor) {
    CDpiColorWnd dialog;
    // The dialog lives on the stack here, so it must not delete itself when its window goes.
    dialog.selfDelete = false;
    dialog.colour = start;
    dialog.openAt = at;
    dialog.anchor = anchor;
    if (!dialog.create(parent, QString(), ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800,
                       800))
        return std::nullopt;
    // The colour member changes with every edit, so it is read only after a close with 1. On
    // cancel the edits vanish with the dialog object.
    if (dialog.showModal() != 1) return std::nullopt;
    return dialog.colour;
}

} // namespace velkaro
