#pragma once
// The profiles and macros as the commands see them. Reading commands take a snapshot straight from
// the files and write nothing, not even the first-run file; writing commands hold the utility's
// single-instance lock and work through the stores themselves.

#include "platform/single_instance.h"
#include "profiles/macro_record.h"
#include "profiles/macro_store.h"
#include "profiles/profile_record.h"
#include "profiles/settings_store.h"
#include "texts/text_lookup.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro::cli {

struct StoreSnapshot {
    std::string folder;
    std::vector<ProfileRecord> profiles; // never empty
    int current = 0;
    bool profilesFromFile = false; // false: the default profile a first run would make
    std::vector<MacroRecord> macros;
};

// Reads pro.data and macro.data as the stores would load them (complete records only, a bad
// current position falls back to the first profile, an unusable file counts as a first run),
// without changing anything on disk.
StoreSnapshot readStores(const std::string& folder, const TextLookup& texts);

// Positions by name, compared as the utility compares names (case-insensitively); the first match.
std::optional<size_t> findProfile(const std::vector<ProfileRecord>& profiles, std::u16string_view name);
std::optional<size_t> findMacro(const std::vector<MacroRecord>& macros, std::u16string_view name);

// A writing command's hold on the data: the single-instance lock first, then the stores.
class WriteSession {
  public:
    // Takes the lock; nullopt (error filled) while the utility or another writing command runs.
    static std::optional<WriteSession> begin(std::string& error);

    // Loads both stores from the utility's data folder (creating it, and doing the first run when
    // there is no usable pro.data). False with error filled when the first-run file could not be written.
    bool loadStores(const TextLookup& texts, std::string& error);

    SettingsStore& settings() { return *settings_; }
    MacroStore& macros() { return *macros_; }
    const std::string& folder() const { return folder_; }

  private:
    explicit WriteSession(SingleInstanceLock lock) : lock_(std::move(lock)) {}
    SingleInstanceLock lock_;
    std::string folder_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<MacroStore> macros_;
};

} // namespace velkaro::cli
