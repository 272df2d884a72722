// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The macro selection of the assignment menu: one macro of the list, how the button plays it (three
// repeat options) and, for the first option, how many times (1 to 255). The dialog edits only its
// own members; the caller copies the macro into the button after OK.

#include "profiles/macro_record.h"
#include "ui/window_base.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace velkaro {

namespace ui {
class Container;
class Control;
class Edit;
class List;
class Option;
} // namespace ui

class CMS_2_SelectMacro : public ui::WindowBase {
  public:
    static constexpr int kMinLoopCount = 1;
    static constexpr int kMaxLoopCount = 255;

    // The list is read while the dialog runs; it must outlive it.
    explicit CMS_2_SelectMacro(const std::vector<MacroRecord>& macros);
    ~CMS_2_SelectMacro() override;

    // Inputs before create, outputs after a close with 1. A position that names no macro of the
    // list preselects nothing and comes back as -1; a repeat option outside 0..2 opens as 0 and a
    // loop count outside 1..255 as the nearer bound.
    int repeatMode = 0;
    int selectedMacro = -1;
    int loopCount = 1;

    QString windowClassName() const override { return QStringLiteral("MS_2_SelectMacro"); }
    QString layoutFile() const override { return QStringLiteral("MS/MS_2/selectmacro.xml"); }
    void initWindow() override;
    void OnClick(ui::Notification& n) override;
    void Notify(ui::Notification& n) override;

    struct Choice {
        int macro = -1; // -1: OK without a row chosen
        int repeatMode = 0;
        int loopCount = 1;
    };
    // Over parent (centred), modal; the choice after OK, nothing after cancel or close.
    static std::optional<Choice> choose(ui::WindowBase* parent, const std::vector<MacroRecord>& macros,
                                        int macro, int repeatMode, int loopCount);

  private:
    void showRepeatMode();
    void commitLoopCount();

    const std::vector<MacroRecord>& macros_;
    ui::Control* ok_ = nullptr;
    ui::Control* cancel_ = nullptr;
    ui::Control* exit_ = nullptr;
    ui::List* list_ = nullptr;
    std::array<ui::Option*, 3> repeat_{};
    ui::Control* loopRow_ = nullptr;
    ui::Edit* loopEdit_ = nullptr;
};

} // namespace velkaro
