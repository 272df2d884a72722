// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The profile-name dialog of add and rename: a prompt, one edit of at most 99 code units, and the
// refusal of empty and taken names inside the dialog, which stays open so the user can correct
// the name.

#include "ui/window_base.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velkaro {

class SettingsStore;

namespace ui {
class Control;
class Edit;
} // namespace ui

class CMS_2_ProfileName : public ui::WindowBase {
  public:
    // True when a profile of that name exists (compared ignoring case).
    using NameTaken = std::function<bool(std::u16string_view name)>;

    CMS_2_ProfileName();
    ~CMS_2_ProfileName() override;

    // Inputs, set before create: the language key shown as the title, the text the edit starts
    // with, and the duplicate test (none: every name is free).
    QString promptKey;
    std::u16string initialName;
    NameTaken nameTaken;
    // Output after a close with 1.
    std::u16string acceptedName;

    QString windowClassName() const override { return QStringLiteral("MS_2_ProfileName"); }
    QString layoutFile() const override { return QStringLiteral("MS/MS_2/profilename.xml"); }
    void initWindow() override;
    void OnClick(ui::Notification& n) override;

    // Over parent (centred on it), modal; the accepted name, or nothing when cancelled or when the
    // window could not be built.
    static std::optional<std::u16string> ask(ui::WindowBase* parent, const QString& promptKey,
                                             std::u16string_view initialName, NameTaken nameTaken);
    // The page's two uses. Add ("profile_name_1_text") starts empty; rename ("profile_name_2_text")
    // starts with the current profile's name, which counts as taken too, in any case.
    static std::optional<std::u16string> askNewProfileName(ui::WindowBase* parent,
                                                           const SettingsStore& store);
    static std::optional<std::u16string> askRenamedProfileName(ui::WindowBase* parent,
                                                               const SettingsStore& store);

  private:
    void accept();

    ui::Control* ok_ = nullptr;
    ui::Control* cancel_ = nullptr;
    ui::Control* exit_ = nullptr;
    ui::Control* title_ = nullptr;
    ui::Edit* edit_ = nullptr;
};

} // namespace velkaro
