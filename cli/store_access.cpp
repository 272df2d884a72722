// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/store_access.h"

#include "cli/program_link.h"
#include "platform/atomic_file.h"
#include "profiles/data_folder.h"

#include <cstdio>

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

namespace {

bool takeLock(const std::string& folder, DataFolderLock& lock, std::string& error) {
    lock = DataFolderLock::tryAcquire(folder);
    if (lock.busy()) {
        error = "the Velkaro utility (or another velkaro-cli command) is running; close it and try again";
        return false;
    }
    if (!lock.held()) {
        error = "the data folder cannot be locked: " + lock.error();
        return false;
    }
    return true;
}

} // namespace

std::optional<WriteSession> WriteSession::begin(std::string& error) {
    std::string folder = locateDataFolder();
    DataFolderLock lock;
    // A folder that is not there yet has no writer; it is made, and locked, when the stores load,
    // so a command that fails before then leaves the disk as it was.
    if (isDirectory(folder) && !takeLock(folder, lock, error)) return std::nullopt;
    return WriteSession(std::move(lock), std::move(folder));
}

bool WriteSession::loadStores(const TextLookup& texts, std::string& error) {
    if (!lock_.held()) {
        (void)dataFolder();
        if (!takeLock(folder_, lock_, error)) return false;
    }
    settings_ = std::make_unique<SettingsStore>(folder_, texts);
    macros_ = std::make_unique<MacroStore>(folder_, texts);
    const SettingsLoadReport report = settings_->loadSettings();
    const MacroLoadReport macroReport = macros_->loadMacros();
    // Told once, where it happens: the file the user had is not lost, it is here.
    if (report.keptDamagedFile)
        std::fprintf(stderr, "velkaro-cli: %s was damaged; it was kept as %s\n",
                     settings_->settingsPath().c_str(), report.damagedFilePath.c_str());
    if (macroReport.keptDamagedFile)
        std::fprintf(stderr, "velkaro-cli: %s was damaged; it was kept as %s\n", macros_->macroPath().c_str(),
                     macroReport.damagedFilePath.c_str());
    if (report.firstRun && !report.savedNewFile) {
        error = "the settings were not saved: " + settings_->saveError();
        return false;
    }
    return true;
}

} // namespace velkaro::cli
