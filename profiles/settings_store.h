// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every profile of the program, the current one, the copy the mouse last received, and pro.data.
//
// Threads: the user-interface thread edits, the apply worker reads the current profile and writes
// lastApplied, report handlers on reader threads write both, and any of them saves. All of that
// goes through this one object: one mutex guards profiles, the current position, lastApplied,
// fullApplyPending and the changed marker, and is held only for copies and small edits, never for
// file I/O. Saves are serialised by a second mutex and take their snapshot inside it, so the file
// always ends up with the newest state and never with an older snapshot written after a newer one.
// The callbacks of the edit templates run under the lock: they must be short and must not call
// back into the store.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "profiles/profile_record.h"
#include "texts/text_lookup.h"

namespace velkaro {

inline constexpr size_t kSettingsHeaderSize = 164984;
inline constexpr size_t kSettingsHeaderReservedSize = kSettingsHeaderSize - 4;
inline constexpr size_t kProfileRecordSize = sizeof(ProfileRecord);
// No user keeps more profiles than this; a larger pro.data (some 34 MB) is taken for damaged and
// set aside before it is read whole.
inline constexpr size_t kMaxProfiles = 1024;
inline constexpr size_t kMaxSettingsFileSize = kSettingsHeaderSize + kMaxProfiles * kProfileRecordSize;

// What loadSettings found and did, so the user interface can tell the user.
struct SettingsLoadReport {
    bool firstRun = false;            // no usable file: one default profile was made
    bool savedNewFile = false;        // the first-run file was written
    bool keptDamagedFile = false;     // a file with no usable profile, or unreadable, was moved aside...
    std::string damagedFilePath;      // ...to here
    size_t droppedTrailingBytes = 0;  // a partial last record (or short header) was dropped
    bool tooLarge = false;            // larger than kMaxSettingsFileSize: kept aside as damaged
    bool currentProfileReset = false; // the stored position was outside the list; the first is used
    size_t sweptTemporaries = 0;      // leftovers of an interrupted save that were removed
    size_t profilesRead = 0;
};

class SettingsStore {
  public:
    // dataFolder ends with "/"; the file is dataFolder + "ms_2/pro.data".
    SettingsStore(std::string dataFolder, const TextLookup& texts);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const std::string& folder() const { return folder_; }
    std::string settingsPath() const;

    // Start-up: reads pro.data (first run writes it), keeps every complete record, falls back to the
    // first profile when the stored position is bad, and when nothing usable is left starts as on
    // first run with the user's file kept beside the new one. Then sets fullApplyPending and
    // lastApplied = current.
    SettingsLoadReport loadSettings();
    // The same reading and the same repairs, in memory only: no temporaries swept, nothing moved
    // aside, no first-run file, and every later save is refused (until a loadSettings), so a reader
    // cannot change the disk by accident.
    SettingsLoadReport loadSettingsReadOnly();
    SettingsLoadReport lastLoadReport() const;

    // Writes the header and every profile atomically. False on failure (or before the first load,
    // or after a read-only one); memory is unchanged and the store stays marked as changed, so a
    // later save tries again. What can fail: making the data folder or its ms_2 subfolder, and
    // each step of the atomic write (platform/atomic_file.h). The cause goes to the debug log and
    // stays in saveError().
    bool saveSettings();
    // Saves pro.data together with the other files as one change (platform/atomic_file.h,
    // writeFilesTogether): all of them are written or none is; pro.data is renamed last. For an
    // import, whose profile and macros belong together.
    bool saveSettingsTogether(std::span<const FileImage> others);
    // Why the last save failed ("<path>: rename over the old file: No space left on device"),
    // in the manner of hid_error; empty after a save that worked.
    std::string saveError() const;
    // Called on the saving thread, with no lock held, when a save fails after the last one worked
    // (or after the load): so the user is told once per failure, not once per retry. The listener
    // reads saveError() for the file and the cause.
    void setSaveFailureListener(std::function<void()> listener);
    // Saves only when something changed since the last successful save (or the last load).
    // True when nothing needed saving or the save worked.
    bool saveIfChanged();
    bool changedSinceSave() const;

    size_t profileCount() const;
    ProfileRecord profileAt(size_t i) const; // a zeroed record when i is out of range
    std::vector<ProfileRecord> profilesCopy() const;
    std::vector<std::u16string> profileNames() const;
    int currentProfile() const;

    ProfileRecord currentCopy() const;
    ProfileRecord lastAppliedCopy() const;
    // Both under one lock, so a report that changes both between two copies cannot split them.
    std::pair<ProfileRecord, ProfileRecord> currentAndLastAppliedCopy() const;
    void setLastApplied(const ProfileRecord& record);
    void copyCurrentToLastApplied();

    // f(ProfileRecord& current) under the lock; marks the store changed.
    template <class F> void editCurrent(F&& f) {
        std::lock_guard lock(mutex_);
        f(currentLocked());
        ++changeGeneration_;
    }

    // f(ProfileRecord& current, ProfileRecord& lastApplied) under the lock; marks the store changed.
    template <class F> void editCurrentAndLastApplied(F&& f) {
        std::lock_guard lock(mutex_);
        f(currentLocked(), lastApplied_);
        ++changeGeneration_;
    }

    // f(ProfileRecord& lastApplied) under the lock. lastApplied is never saved, so nothing is
    // marked changed.
    template <class F> void editLastApplied(F&& f) {
        std::lock_guard lock(mutex_);
        f(lastApplied_);
    }

    // f(ProfileRecord& record, size_t position, bool isCurrent) for every profile in list order,
    // under the lock; marks the store changed. For updates that reach every profile (the refresh
    // of button macro copies).
    template <class F> void editEachProfile(F&& f) {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < profiles_.size(); ++i)
            f(profiles_[i], i, int(i) == currentProfile_);
        ++changeGeneration_;
    }

    bool fullApplyPending() const;
    void setFullApplyPending();
    bool takeFullApplyPending(); // returns the flag and clears it in one step

    // currentProfile = p and fullApplyPending set; nothing is saved. False (nothing changes) when p
    // is not a position in the list.
    bool selectProfile(int p);
    // A zero-filled record with the defaults, named "add_profile_text" + (count + 1) made unique,
    // appended; not saved, the current position unchanged.
    ProfileRecord addDefaultProfile();
    // Appends the record as it is; returns its position.
    int appendProfile(const ProfileRecord& record);
    // Gives record a name unique in the list (from its own name, shortened to fit when needed),
    // appends it and returns its position; record receives the name it was stored with.
    int appendProfileNamedUniquely(ProfileRecord& record);
    // Removes profile p. Refused (false) for the last remaining profile or a bad position. When p
    // was current, the record now at p (or p - 1 when p was last) becomes current and
    // fullApplyPending is set; otherwise the current profile stays the same record.
    bool removeProfile(int p);
    // Stores name in current.name; false (nothing changes) when it does not fit 99 code units.
    // Does not save; the caller saves, as a rename is saved at once.
    bool renameCurrent(std::u16string_view name);
    bool findName(std::u16string_view name) const;
    // The position of the first profile with that name (case-insensitive), nullopt when none has it.
    std::optional<size_t> findNamePosition(std::u16string_view name) const;
    std::u16string makeUniqueName(std::u16string_view base) const;

    // The header's reserved bytes as read (zero when created here).
    std::vector<std::byte> headerReservedCopy() const;

  private:
    struct Snapshot;
    enum class LoadMode { ReadWrite, ReadOnly };

    SettingsLoadReport load(LoadMode mode);

    ProfileRecord& currentLocked() { return profiles_[size_t(currentProfile_)]; }
    ProfileRecord makeDefaultLocked(std::u16string_view addText) const;
    bool saveLocked(std::span<const FileImage> others = {}); // caller holds saveMutex_

    const std::string folder_;
    const TextLookup& texts_;

    std::mutex saveMutex_; // serialises saves; taken before mutex_, never inside it

    mutable std::mutex mutex_;
    // Never empty: a store that has not loaded yet holds one zeroed record, so currentLocked()
    // is always valid.
    std::vector<ProfileRecord> profiles_;
    int currentProfile_ = 0;
    // Written back exactly as read; replaced only by a load, so saves share it instead of copying.
    std::shared_ptr<const std::vector<std::byte>> headerReserved_;
    ProfileRecord lastApplied_{};
    bool fullApplyPending_ = false;
    // Refused before the first load, so a save cannot replace a file unread, and after a read-only
    // load, so a reader never writes.
    bool savesAllowed_ = false;
    bool loaded_ = false;
    std::string saveError_;
    std::function<void()> failureListener_;
    bool failureTold_ = false;
    uint64_t changeGeneration_ = 0;
    uint64_t savedGeneration_ = 0;
    SettingsLoadReport loadReport_;
};

} // namespace velkaro
