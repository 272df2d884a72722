// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/store_access.h"

#include "cli/program_link.h"
#include "profiles/data_folder.h"

namespace velkaro::cli {

StoreSnapshot readStores(const TextLookup& texts) {
    const std::string folder = locateDataFolder();
    // The running utility holds the newest state, also what it has not saved yet.
    if (std::unique_ptr<ProgramLink> program = ProgramLink::find(folder)) {
        StoreSnapshot snapshot;
        std::string error;
        if (program->records(snapshot.profiles, snapshot.current, snapshot.macros, error)) return snapshot;
    }
    SettingsStore settings(folder, texts);
    (void)settings.loadSettingsReadOnly();
    MacroStore macros(folder, texts);
    (void)macros.loadMacrosReadOnly();

    StoreSnapshot snapshot;
    snapshot.profiles = settings.profilesCopy();
    snapshot.current = settings.currentProfile();
    snapshot.macros = macros.macros();
    return snapshot;
}

std::optional<WriteSession> WriteSession::begin(std::string& error) {
    std::optional<SingleInstanceLock> lock = SingleInstanceLock::acquire();
    if (!lock) {
        error = "the Velkaro utility (or another velkaro-cli command) is running; close it and try again";
        return std::nullopt;
    }
    return WriteSession(std::move(*lock));
}

bool WriteSession::loadStores(const TextLookup& texts, std::string& error) {
    folder_ = dataFolder();
    settings_ = std::make_unique<SettingsStore>(folder_, texts);
    macros_ = std::make_unique<MacroStore>(folder_, texts);
    const SettingsLoadReport report = settings_->loadSettings();
    (void)macros_->loadMacros();
    if (report.firstRun && !report.savedNewFile) {
        error = "cannot write " + settings_->settingsPath();
        return false;
    }
    return true;
}

} // namespace velkaro::cli
