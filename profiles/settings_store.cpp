// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/settings_store.h"

#include <cstring>

#include "platform/atomic_file.h"
#include "platform/debug_log.h"
#include "profiles/data_folder.h"
#include "profiles/profile_defaults.h"
#include "profiles/unique_names.h"
#include "texts/format.h"
#include "texts/utf16.h"

namespace velkaro {

namespace {

// Keeps the profile list in memory and carries it to and from pro.data. A load parses the file
// into local variables, repairs what it can and installs the result in one locked step; a save
// copies the state under mutex_, writes it with that lock released, then locks again to record the
// outcome. Two counters tie edits to saves: an edit of saved state raises changeGeneration_, and a
// successful save brings savedGeneration_ up to the value it copied. Saves are refused until a
// read-write load has run. Where both mutexes are needed, saveMutex_ comes first.
std::shared_ptr<const std::vector<std::byte>> zeroHeaderReserved() {
    return std::make_shared<const std::vector<std::byte>>(kSettingsHeaderReservedSize, std::byte{0});
}

} // namespace

// The text lookup is kept by reference, so it must outlive the store. Nothing is read from disk
// here.
SettingsStore::SettingsStore(std::string dataFolder, const TextLookup& texts)
    : folder_(std::move(dataFolder)), texts_(texts), profiles_(1), headerReserved_(zeroHeaderReserved()) {}

std::string SettingsStore::settingsPath() const {
    return settingsFilePath(folder_);
}

// The caller holds mutex_, since the list is read here without locking. With two profiles in the
// list the suggested name ends in 3; if that name is taken, makeUniqueName finds another.
ProfileRecord SettingsStore::makeDefaultLocked(std::u16string_view addText) const {
    std::u16string base(addText);
    base += decimalText(int64_t(profiles_.size() + 1));
    ProfileRecord record = newProfileRecord();
    // The namespace qualifier matters: the unqualified name would find the member function, which
    // locks mutex_ again and would deadlock.
    copyToField(record.name, velkaro::makeUniqueName(profiles_, base, kProfileNameCapacity));
    return record;
}

SettingsLoadReport SettingsStore::loadSettings() {
    return load(LoadMode::ReadWrite);
}

SettingsLoadReport SettingsStore::loadSettingsReadOnly() {
    return load(LoadMode::ReadOnly);
}

SettingsLoadReport SettingsStore::load(LoadMode mode) {
    // In a folder others may write, nothing is swept, finished or moved aside there (a planted
    // link would take it elsewhere); the saves that follow fail and say why.
    const bool writable = mode == LoadMode::ReadWrite && storeFolderProblem(folder_).empty();
    // Held for the whole load, so no save can write the file while it is being read or moved
    // aside. That is why the first-run save below calls saveLocked and not saveSettings.
    std::lock_guard saveLock(saveMutex_);
    SettingsLoadReport report;
    const std::string path = settingsPath();
    const std::string journal = commitJournalPath(folder_);
    // An import that was committed but not finished is finished first, before its temporaries
    // would be swept as leftovers; a reader sees what it committed.
    if (writable) {
        (void)completeGroupWrite(journal);
        report.sweptTemporaries = sweepStaleTemporaries(path);
    }

    std::vector<std::byte> bytes;
    // Asking for one byte more than the limit tells a file of exactly the allowed size from a
    // larger one.
    const ReadStatus status =
        readFile(writable ? path : committedContentPath(journal, path), bytes, kMaxSettingsFileSize + 1);
    report.tooLarge = status == ReadStatus::Ok && bytes.size() > kMaxSettingsFileSize;
    // Emptying the buffer sends an oversized file to the branch for unusable files, where tooLarge
    // has to be tested first because the buffer now looks like that of an empty file.
    if (report.tooLarge) bytes.clear();

    std::vector<ProfileRecord> profiles;
    int current = 0;
    auto reserved = zeroHeaderReserved();
    bool repaired = false;

    // One whole profile is the least that is usable: 164984 + 32996 = 197980 bytes.
    if (status == ReadStatus::Ok && bytes.size() >= kSettingsHeaderSize + kProfileRecordSize) {
        // The division rounds down, which drops a partial last record. A file of 231076 bytes has
        // 66092 after the header: two records of 32996 and 100 trailing bytes.
        const size_t count = (bytes.size() - kSettingsHeaderSize) / kProfileRecordSize;
        report.droppedTrailingBytes = bytes.size() - kSettingsHeaderSize - count * kProfileRecordSize;
        int32_t stored = 0;
        std::memcpy(&stored, bytes.data(), sizeof stored);
        // The first four bytes are the current position; the other 164980 header bytes are kept
        // unread so that a save can write them back.
        reserved = std::make_shared<const std::vector<std::byte>>(bytes.begin() + 4,
                                                                  bytes.begin() + kSettingsHeaderSize);
        profiles.resize(count);
        std::memcpy(static_cast<void*>(profiles.data()), bytes.data() + kSettingsHeaderSize,
                    count * kProfileRecordSize);
        // Valid positions run from 0 to count - 1, so with three profiles a stored 3 is reset to
        // 0. Without this, currentLocked() would index outside the list.
        if (stored < 0 || size_t(stored) >= count) {
            report.currentProfileReset = true;
            stored = 0;
        }
        current = stored;
        report.profilesRead = count;
        repaired = report.droppedTrailingBytes != 0 || report.currentProfileReset;
    } else {
        if (report.tooLarge) {
            if (writable) report.damagedFilePath = moveAside(path, ".damaged");
        } else if (status == ReadStatus::Ok && !bytes.empty()) {
            // Too short to hold one profile: not ours to throw away, but nothing we can use either.
            report.droppedTrailingBytes = bytes.size();
            if (writable) report.damagedFilePath = moveAside(path, ".damaged");
        } else if (status == ReadStatus::Failed && writable) {
            // It exists but cannot be read; the first-run save would replace it.
            report.damagedFilePath = moveAside(path, ".unreadable");
        }
        // True only when moveAside gave back a path. An empty file is not moved, and a load that
        // is not writable moves nothing.
        report.keptDamagedFile = !report.damagedFilePath.empty();
        report.firstRun = true;
    }

    // Looked up before mutex_ is taken, so the text lookup never runs under the lock.
    const std::u16string addText = report.firstRun ? texts_.text("add_profile_text") : std::u16string();
    {
        std::lock_guard lock(mutex_);
        if (report.firstRun) {
            // The list is cleared first because makeDefaultLocked numbers the new profile by the
            // list's size: an empty list gives 1.
            profiles_.clear();
            profiles_.push_back(makeDefaultLocked(addText));
            currentProfile_ = 0;
        } else {
            profiles_ = std::move(profiles);
            currentProfile_ = current;
        }
        headerReserved_ = std::move(reserved);
        fullApplyPending_ = true;
        // Has to follow the list and the position, as currentLocked() reads both.
        lastApplied_ = currentLocked();
        savesAllowed_ = mode == LoadMode::ReadWrite;
        loaded_ = true;
        // A repaired or new file differs from what is on disk, so the next saveIfChanged writes it.
        savedGeneration_ = changeGeneration_;
        if (repaired || report.firstRun) ++changeGeneration_;
    }
    // Runs after mutex_ is released, because saveLocked takes it itself. A repaired file is not
    // written here; it waits for the next save.
    if (report.firstRun && mode == LoadMode::ReadWrite) report.savedNewFile = saveLocked();

    std::lock_guard lock(mutex_);
    // Stored after the first-run save, so that lastLoadReport() includes savedNewFile.
    loadReport_ = report;
    return report;
}

std::string SettingsStore::saveError() const {
    std::lock_guard lock(mutex_);
    return saveError_;
}

SettingsLoadReport SettingsStore::lastLoadReport() const {
    std::lock_guard lock(mutex_);
    return loadReport_;
}

// Works in three steps: snapshot under mutex_, file writing without it, result under mutex_ again.
// An empty failure text means success throughout.
bool SettingsStore::saveLocked(std::span<const FileImage> others) {
    uint64_t generation = 0;
    int32_t current = 0;
    std::shared_ptr<const std::vector<std::byte>> reserved;
    std::vector<ProfileRecord> profiles;
    {
        std::lock_guard lock(mutex_);
        // A refused save leaves through here, so it sets saveError_ but does not reach the failure
        // listener.
        if (!savesAllowed_) {
            saveError_ = loaded_ ? "a read-only load allows no saves" : "the file has not been read yet";
            debugLog("the settings were not saved: " + saveError_);
            return false;
        }
        generation = changeGeneration_;
        current = currentProfile_;
        reserved = headerReserved_;
        profiles = profiles_;
    }
    std::string failure = makeStoreFolder(folder_);
    if (failure.empty()) {
        // The file's order: position, reserved header bytes, records. The spans only point at the
        // local snapshot, which must therefore live until the write returns.
        const ByteSpan parts[] = {bytesOf(current), ByteSpan(*reserved), bytesOf(profiles)};
        if (others.empty()) {
            failure = writeFileAtomically(settingsPath(), std::span<const ByteSpan>(parts)).message;
        } else {
            std::vector<FileImage> files(others.begin(), others.end());
            files.push_back({settingsPath(), std::span<const ByteSpan>(parts)});
            failure = writeFilesTogether(commitJournalPath(folder_), files).message;
        }
    }
    if (!failure.empty()) debugLog("the settings were not saved: " + failure);
    std::function<void()> tell;
    {
        std::lock_guard lock(mutex_);
        saveError_ = failure;
        // Records the generation of the snapshot, not the present one. If the snapshot was taken
        // at 7 and an edit during the write made it 8, savedGeneration_ becomes 7 and the store
        // still counts as changed.
        if (failure.empty() && generation > savedGeneration_) savedGeneration_ = generation;
        if (failure.empty()) {
            failureTold_ = false;
        } else if (!failureTold_) {
            // Set on the first failure and cleared by a success, so repeated failures in between
            // stay silent.
            failureTold_ = true;
            tell = failureListener_;
        }
    }
    // Called from a copy after mutex_ is released, so the listener can call saveError(). The
    // caller still holds saveMutex_, so the listener must not start a save itself.
    if (tell) tell();
    return failure.empty();
}

// A save that has already copied the old listener may still call it once after this returns.
void SettingsStore::setSaveFailureListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    failureListener_ = std::move(listener);
}

bool SettingsStore::saveSettings() {
    std::lock_guard saveLock(saveMutex_);
    return saveLocked();
}

bool SettingsStore::saveSettingsTogether(std::span<const FileImage> others) {
    std::lock_guard saveLock(saveMutex_);
    return saveLocked(others);
}

bool SettingsStore::saveIfChanged() {
    std::lock_guard saveLock(saveMutex_);
    {
        std::lock_guard lock(mutex_);
        // Checked with saveMutex_ held, so a save running on another thread finishes first and its
        // result counts here.
        if (changeGeneration_ == savedGeneration_) return true;
    }
    return saveLocked();
}

bool SettingsStore::changedSinceSave() const {
    std::lock_guard lock(mutex_);
    return changeGeneration_ != savedGeneration_;
}

size_t SettingsStore::profileCount() const {
    std::lock_guard lock(mutex_);
    return profiles_.size();
}

ProfileRecord SettingsStore::profileAt(size_t i) const {
    std::lock_guard lock(mutex_);
    return i < profiles_.size() ? profiles_[i] : ProfileRecord{};
}

std::vector<ProfileRecord> SettingsStore::profilesCopy() const {
    std::lock_guard lock(mutex_);
    return profiles_;
}

std::vector<std::u16string> SettingsStore::profileNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::u16string> names;
    names.reserve(profiles_.size());
    for (const ProfileRecord& record : profiles_)
        names.emplace_back(fieldText(record.name));
    return names;
}

int SettingsStore::currentProfile() const {
    std::lock_guard lock(mutex_);
    return currentProfile_;
}

ProfileRecord SettingsStore::currentCopy() const {
    std::lock_guard lock(mutex_);
    return profiles_[size_t(currentProfile_)];
}

ProfileRecord SettingsStore::lastAppliedCopy() const {
    std::lock_guard lock(mutex_);
    return lastApplied_;
}

std::pair<ProfileRecord, ProfileRecord> SettingsStore::currentAndLastAppliedCopy() const {
    std::lock_guard lock(mutex_);
    return {profiles_[size_t(currentProfile_)], lastApplied_};
}

void SettingsStore::setLastApplied(const ProfileRecord& record) {
    std::lock_guard lock(mutex_);
    lastApplied_ = record;
}

void SettingsStore::copyCurrentToLastApplied() {
    std::lock_guard lock(mutex_);
    lastApplied_ = currentLocked();
}

bool SettingsStore::fullApplyPending() const {
    std::lock_guard lock(mutex_);
    return fullApplyPending_;
}

void SettingsStore::setFullApplyPending() {
    std::lock_guard lock(mutex_);
    fullApplyPending_ = true;
}

bool SettingsStore::takeFullApplyPending() {
    std::lock_guard lock(mutex_);
    // Reading and clearing under one lock means a request set by another thread is either returned
    // now or left for the next call, never lost.
    const bool pending = fullApplyPending_;
    fullApplyPending_ = false;
    return pending;
}

bool SettingsStore::selectProfile(int p) {
    std::lock_guard lock(mutex_);
    if (p < 0 || size_t(p) >= profiles_.size()) return false;
    currentProfile_ = p;
    fullApplyPending_ = true;
    // The position is part of pro.data, so a selection alone makes the file out of date.
    ++changeGeneration_;
    return true;
}

ProfileRecord SettingsStore::addDefaultProfile() {
    const std::u16string addText = texts_.text("add_profile_text");
    std::lock_guard lock(mutex_);
    profiles_.push_back(makeDefaultLocked(addText));
    ++changeGeneration_;
    return profiles_.back();
}

int SettingsStore::appendProfile(const ProfileRecord& record) {
    std::lock_guard lock(mutex_);
    profiles_.push_back(record);
    ++changeGeneration_;
    return int(profiles_.size() - 1);
}

int SettingsStore::appendProfileNamedUniquely(ProfileRecord& record) {
    std::lock_guard lock(mutex_);
    // Choosing the name and appending share one lock; otherwise another thread could add the same
    // name in between.
    copyToField(record.name,
                velkaro::makeUniqueName(profiles_, fieldText(record.name), kProfileNameCapacity));
    profiles_.push_back(record);
    ++changeGeneration_;
    return int(profiles_.size() - 1);
}

bool SettingsStore::removeProfile(int p) {
    std::lock_guard lock(mutex_);
    if (profiles_.size() < 2 || p < 0 || size_t(p) >= profiles_.size()) return false;
    profiles_.erase(profiles_.begin() + p);
    if (p == currentProfile_) {
        // After the erase, p already points at the following record. Only when p was last does the
        // position step back: removing 2 of 0..2 makes 1 current.
        if (size_t(p) >= profiles_.size()) currentProfile_ = p - 1;
        fullApplyPending_ = true;
    } else if (p < currentProfile_) {
        // Records after p moved down by one, so the position follows: with 2 current, removing 0
        // makes it 1, the same record.
        --currentProfile_;
    }
    ++changeGeneration_;
    return true;
}

bool SettingsStore::renameCurrent(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    // A refused name leaves before the counter rises, so it causes no save.
    if (!copyToField(currentLocked().name, name)) return false;
    ++changeGeneration_;
    return true;
}

bool SettingsStore::findName(std::u16string_view name) const {
    std::lock_guard lock(mutex_);
    return velkaro::findName(profiles_, name);
}

std::optional<size_t> SettingsStore::findNamePosition(std::u16string_view name) const {
    std::lock_guard lock(mutex_);
    return velkaro::findNamePosition(profiles_, name);
}

// The name is unique only at the moment of the call, as the lock ends with it. To add a profile,
// appendProfileNamedUniquely closes that gap.
std::u16string SettingsStore::makeUniqueName(std::u16string_view base) const {
    std::lock_guard lock(mutex_);
    return velkaro::makeUniqueName(profiles_, base, kProfileNameCapacity);
}

std::vector<std::byte> SettingsStore::headerReservedCopy() const {
    std::lock_guard lock(mutex_);
    // Copies the bytes and not the shared pointer, so the caller may change its result without
    // touching what saves write.
    return *headerReserved_;
}

} // namespace velkaro
