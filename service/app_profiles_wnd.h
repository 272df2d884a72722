// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Application profiles" dialog: the switch, the profile for windows no rule matches, the rules
// in order (move up and down, remove), and adding a rule for an application that has a window now
// or for a typed class or executable name. Every change is saved at once through the switcher.

#include "ui/window_base.h"

#include <functional>
#include <string>
#include <vector>

namespace velkaro {

class AppProfileSwitcher;
struct AppRules;
class SettingsStore;

namespace ui {
class CheckBox;
class Combo;
class Control;
class Edit;
class List;
} // namespace ui

class CAppProfilesWnd : public ui::WindowBase {
  public:
    CAppProfilesWnd(AppProfileSwitcher& switcher, const SettingsStore& store);
    ~CAppProfilesWnd() override;

    QString windowClassName() const override { return QStringLiteral("AppProfiles"); }
    QString layoutFile() const override { return QStringLiteral("MS/MS_2/appprofiles.xml"); }
    void initWindow() override;
    void OnClick(ui::Notification& n) override;
    void Notify(ui::Notification& n) override;

    // Over parent (centred on it), modal, until the user closes it.
    static void run(ui::WindowBase* parent, AppProfileSwitcher& switcher, const SettingsStore& store);

  private:
    void fill();
    void fillWindows();
    void change(const std::function<void(AppRules&)>& edit, int selectAfter = -1);
    void addRule();

    AppProfileSwitcher& switcher_;
    const SettingsStore& store_;
    std::vector<std::u16string>
        windowNames_; // the application of each row of the window combo after the first
    ui::CheckBox* switch_ = nullptr;
    ui::Control* note_ = nullptr;
    ui::Combo* defaultCombo_ = nullptr;
    ui::List* rules_ = nullptr;
    ui::Combo* windows_ = nullptr;
    ui::Edit* name_ = nullptr;
    ui::Combo* profiles_ = nullptr;
    ui::Control *up_ = nullptr, *down_ = nullptr, *remove_ = nullptr, *add_ = nullptr, *close_ = nullptr,
                *exit_ = nullptr;
};

} // namespace velkaro
