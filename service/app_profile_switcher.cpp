// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/app_profile_switcher.h"

#include "page/cms_2_page.h"
#include "platform/debug_log.h"
#include "texts/utf16.h"

#include <QApplication>

namespace velkaro {

// Holds the application rules in memory and on disk and moves the page to the profile that suits
// the foreground window. A window from the watch lands in pending_ and restarts the settle_ timer;
// when that fires, settle() finds the profile by the rules and has the page select it. Edits and
// renames both go through setRules(), which alone replaces rules_ after loading and announces the
// change.
AppProfileSwitcher::AppProfileSwitcher(CMS_2_Page& page, std::string dataFolder,
                                       std::unique_ptr<ActiveWindowWatch> watch)
    : page_(page), dataFolder_(std::move(dataFolder)), watch_(std::move(watch)) {
    load_ = loadAppRules(dataFolder_);
    rules_ = load_.rules;
    if (load_.keptDamagedFile)
        debugLog("application profiles unusable (" + load_.problem + "), kept as " + load_.damagedFilePath);
    settle_.setSingleShot(true);
    settle_.setInterval(kAppSwitchSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] { settle(); });
    if (watch_) {
        connect(watch_.get(), &ActiveWindowWatch::activeWindowChanged, this,
                [this](const WindowIdentity& w) { onActiveWindow(w); });
        connect(watch_.get(), &ActiveWindowWatch::availableChanged, this, [this] { emit changed(); });
    }
}

AppProfileSwitcher::~AppProfileSwitcher() = default;

std::string AppProfileSwitcher::setRules(const AppRules& rules) {
    // Unchanged rules count as success, with no write and no signal.
    if (rules == rules_) return {};
    // Saved before rules_ is replaced, so a failed write leaves the rules in use untouched.
    if (std::string error = saveAppRules(dataFolder_, rules); !error.empty()) return error;
    rules_ = rules;
    emit changed();
    return {};
}

void AppProfileSwitcher::profileRenamed(const std::u16string& from, const std::u16string& to) {
    AppRules renamed = rules_;
    if (!renameInAppRules(renamed, from, to)) return;
    if (const std::string error = setRules(renamed); !error.empty())
        debugLog("application profiles not saved after a rename: " + error);
}

void AppProfileSwitcher::onActiveWindow(const WindowIdentity& window) {
    if (!rules_.enabled) return;
    pending_ = window;
    settle_.start(); // restarted by every activation: the last one wins
}

void AppProfileSwitcher::settle() {
    if (!pending_ || !rules_.enabled) return;
    // An apply that runs still takes the mouse's time, and a dialog open over the page works on the
    // current profile: the switch waits for their end.
    if (page_.worker().activity().inProgress() || QApplication::activeModalWidget() != nullptr) {
        // pending_ is kept, so this tries again every 250 ms, and a newer window may replace it
        // meanwhile.
        settle_.start();
        return;
    }
    const WindowIdentity window = *pending_;
    // Taken out before the switch, so one activation is applied once.
    pending_.reset();
    const std::optional<std::u16string> wanted =
        profileForWindow(rules_, window, page_.store().profileNames());
    // No profile for this window: the current one stays.
    if (!wanted) return;
    const std::optional<size_t> position = page_.store().findNamePosition(*wanted);
    if (position) page_.switchProfile(int(*position));
}

} // namespace velkaro
