// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The profiles and macros as the commands see them. Reading commands load the stores read-only
// and write nothing, not even the first-run file or the data folder; writing commands hold the
// data folder's lock and work through the stores themselves.

#include "platform/data_folder_lock.h"
#include "profiles/macro_record.h"
#include "profiles/macro_store.h"
#include "profiles/profile_record.h"
#include "profiles/settings_store.h"
#include "texts/text_lookup.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velkaro::cli {

struct StoreSnapshot {
    std::vector<ProfileRecord> profiles; // never empty
    int current = 0;
    std::vector<MacroRecord> macros;
};

// Both lists as the utility would load them from its data folder, taken from read-only loads of
// the stores, so nothing on disk changes.
StoreSnapshot readStores(const TextLookup& texts);

// A writing command's hold on the data: the data folder's lock first (the one the utility holds
// for its whole run, whatever runtime folder or session either came from), then the stores.
class WriteSession {
  public:
    // Takes the lock; nullopt (error filled) while the utility or another writing command runs, or
    // when the folder cannot be locked or trusted (error names it and why).
    static std::optional<WriteSession> begin(std::string& error);

    // Loads both stores from the utility's data folder (creating it, and doing the first run when
    // there is no usable pro.data). False with error filled when the first-run file could not be written.
    bool loadStores(const TextLookup& texts, std::string& error);

    SettingsStore& settings() { return *settings_; }
    MacroStore& macros() { return *macros_; }
    const std::string& folder() const { return folder_; }

  private:
    WriteSession(DataFolderLock lock, std::string folder)
        : lock_(std::move(lock)), folder_(std::move(folder)) {}
    DataFolderLock lock_;
    std::string folder_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<MacroStore> macros_;
};

} // namespace velkaro::cli
