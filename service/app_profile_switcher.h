// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Profiles that follow the application in use: the rules (profiles/app_rules.h), kept in their
// file of the data folder, applied to each window the watch reports in the foreground. A switch
// selects the profile through the page, so the page shows it and only what differs is sent.
// Activations closer together than kAppSwitchSettleMs, or than the apply they would start, are
// folded into one: the last one wins.
//
// Threads: the user-interface thread only.

#include "profiles/app_rules.h"
#include "service/active_window_watch.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velkaro {

class CMS_2_Page;

inline constexpr int kAppSwitchSettleMs = 250;

class AppProfileSwitcher : public QObject {
    Q_OBJECT
  public:
    // watch may be null (no X display): the rules can still be edited.
    AppProfileSwitcher(CMS_2_Page& page, std::string dataFolder, std::unique_ptr<ActiveWindowWatch> watch);
    ~AppProfileSwitcher() override;

    const AppRules& rules() const { return rules_; }
    // What loading the file found (a damaged file moved aside is reported once here).
    const AppRulesLoad& loaded() const { return load_; }
    bool available() const { return watch_ && watch_->available(); }
    ActiveWindowWatch* watch() const { return watch_.get(); }

    // Each change is saved at once; the error (empty on success) leaves memory as it was before.
    std::string setRules(const AppRules& rules);
    // A profile was renamed on the page: its rules follow it.
    void profileRenamed(const std::u16string& from, const std::u16string& to);

  Q_SIGNALS:
    void changed(); // the rules, the switch or whether the watch is available

  private:
    void onActiveWindow(const WindowIdentity& window);
    void settle();

    CMS_2_Page& page_;
    std::string dataFolder_;
    std::unique_ptr<ActiveWindowWatch> watch_;
    AppRulesLoad load_;
    AppRules rules_;
    std::optional<WindowIdentity> pending_;
    QTimer settle_;
};

} // namespace velkaro
