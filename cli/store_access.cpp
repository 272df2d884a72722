#include "cli/store_access.h"

#include "platform/atomic_file.h"
#include "profiles/data_folder.h"
#include "profiles/profile_defaults.h"
#include "profiles/unique_names.h"
#include "texts/format.h"
#include "texts/utf16.h"

#include <cstring>

namespace velkaro::cli {

StoreSnapshot readStores(const std::string& folder, const TextLookup& texts) {
    StoreSnapshot snapshot;
    snapshot.folder = folder;

    std::vector<std::byte> bytes;
    if (readFile(settingsFilePath(folder), bytes) == ReadStatus::Ok &&
        bytes.size() >= kSettingsHeaderSize + kProfileRecordSize) {
        const size_t count = (bytes.size() - kSettingsHeaderSize) / kProfileRecordSize;
        snapshot.profiles.resize(count);
        std::memcpy(static_cast<void*>(snapshot.profiles.data()), bytes.data() + kSettingsHeaderSize,
                    count * kProfileRecordSize);
        int32_t stored = 0;
        std::memcpy(&stored, bytes.data(), sizeof stored);
        snapshot.current = stored >= 0 && size_t(stored) < count ? int(stored) : 0;
        snapshot.profilesFromFile = true;
    } else {
        ProfileRecord record = newProfileRecord();
        const std::u16string base = texts.text("add_profile_text") + decimalText(1);
        copyToField(record.name, makeUniqueName(std::vector<ProfileRecord>{}, base, kProfileNameCapacity));
        snapshot.profiles.push_back(record);
        snapshot.current = 0;
    }

    bytes.clear();
    if (readFile(macroFilePath(folder), bytes) == ReadStatus::Ok) {
        const size_t count = bytes.size() / kMacroRecordSize;
        snapshot.macros.resize(count);
        std::memcpy(static_cast<void*>(snapshot.macros.data()), bytes.data(), count * kMacroRecordSize);
    }
    return snapshot;
}

std::optional<size_t> findProfile(const std::vector<ProfileRecord>& profiles, std::u16string_view name) {
    for (size_t i = 0; i < profiles.size(); ++i) {
        if (equalsIgnoreCase(fieldText(profiles[i].name), name)) return i;
    }
    return std::nullopt;
}

std::optional<size_t> findMacro(const std::vector<MacroRecord>& macros, std::u16string_view name) {
    for (size_t i = 0; i < macros.size(); ++i) {
        if (equalsIgnoreCase(fieldText(macros[i].name), name)) return i;
    }
    return std::nullopt;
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
