// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/macro_store.h"

#include <cstring>

#include "platform/atomic_file.h"
#include "platform/debug_log.h"
#include "profiles/data_folder.h"
#include "profiles/unique_names.h"
#include "texts/format.h"
#include "texts/utf16.h"

namespace velkaro {

// Keeps the macro list in memory, loads and saves it as an array of fixed-size records, and copies
// macros into buttons. A load must come first, since it decides whether saves are permitted. Edits
// set a changed flag that a successful save clears, so a failed save can be tried again through
// saveIfChanged. Buttons hold copies, which matchMacro ties back to the list by name, as positions
// shift when macros are removed.
void copyMacroIntoButton(ButtonAssignment& button, const MacroRecord& macro) {
    button.macroEventCount = uint16_t(uint32_t(macro.eventCount) & 0xFFFFu);
    std::memset(button.macroName, 0, sizeof button.macroName);
    copyToField(button.macroName, shortenToUnits(fieldText(macro.name), kMacroNameCapacity - 1));
    std::memcpy(button.macroEvents, macro.events, sizeof button.macroEvents);
}

// Only a reference to texts is kept, so it must outlive the store.
MacroStore::MacroStore(std::string dataFolder, const TextLookup& texts)
    : folder_(std::move(dataFolder)), texts_(texts) {}

std::string MacroStore::macroPath() const {
    return macroFilePath(folder_);
}

MacroLoadReport MacroStore::loadMacros() {
    return load(LoadMode::ReadWrite);
}

MacroLoadReport MacroStore::loadMacrosReadOnly() {
    return load(LoadMode::ReadOnly);
}

MacroLoadReport MacroStore::load(LoadMode mode) {
    // Nothing is swept, finished or moved aside in a folder others may write (see SettingsStore).
    const bool writable = mode == LoadMode::ReadWrite && storeFolderProblem(folder_).empty();
    MacroLoadReport report;
    const std::string path = macroPath();
    const std::string journal = commitJournalPath(folder_);
    if (writable) {
        // Finished before the sweep, which would take its temporaries for leftovers.
        (void)completeGroupWrite(journal);
        report.sweptTemporaries = sweepStaleTemporaries(path);
    }

    std::vector<std::byte> bytes;
    macros_.clear();
    // When nothing may be written, an unfinished group write stays unfinished, so the file to read
    // is chosen with the help of the journal. The one extra byte in the limit tells a file of
    // exactly the maximum size from a larger one.
    const ReadStatus status =
        readFile(writable ? path : committedContentPath(journal, path), bytes, kMaxMacroFileSize + 1);
    if (status == ReadStatus::Ok && bytes.size() > kMaxMacroFileSize) {
        report.tooLarge = true;
        if (writable) report.damagedFilePath = moveAside(path, ".damaged");
        report.keptDamagedFile = !report.damagedFilePath.empty();
    } else if (status == ReadStatus::Failed) {
        // It exists but cannot be read; the next save would replace it.
        if (writable) report.damagedFilePath = moveAside(path, ".unreadable");
        report.keptDamagedFile = !report.damagedFilePath.empty();
    } else if (status == ReadStatus::Ok) {
        // A file of 500 bytes gives 2 records (480 bytes) and 20 dropped bytes.
        const size_t count = bytes.size() / kMacroRecordSize;
        report.droppedTrailingBytes = bytes.size() - count * kMacroRecordSize;
        macros_.resize(count);
        // An empty vector may return a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (count != 0)
            std::memcpy(static_cast<void*>(macros_.data()), bytes.data(), count * kMacroRecordSize);
        report.macrosRead = count;
        if (count == 0 && !bytes.empty() && writable) {
            // The next save would replace it with an empty file; keep what the user had.
            report.damagedFilePath = moveAside(path, ".damaged");
            report.keptDamagedFile = !report.damagedFilePath.empty();
        }
    }
    // Depends on the mode alone, so a missing file still permits the first save that creates it.
    savesAllowed_ = mode == LoadMode::ReadWrite;
    // A dropped tail marks the list as changed, so the next saveIfChanged rewrites the file with
    // whole records only. With no record read there is nothing worth rewriting.
    changed_ = report.droppedTrailingBytes != 0 && report.macrosRead != 0;
    return report;
}

bool MacroStore::saveMacros() {
    std::string failure;
    if (!savesAllowed_) {
        failure = "the file has not been read, or was read only";
    } else {
        failure = makeStoreFolder(folder_);
        if (failure.empty()) failure = writeFileAtomically(macroPath(), {bytesOf(macros_)}).message;
    }
    saveError_ = failure;
    if (!failure.empty()) {
        debugLog("the macros were not saved: " + failure);
        // The flag is set before the call, so a listener that saves again and fails is not called
        // recursively. Without a listener it stays clear, and one registered later still hears of
        // the failure.
        if (!failureTold_ && failureListener_) {
            failureTold_ = true;
            failureListener_();
        }
        return false;
    }
    failureTold_ = false;
    changed_ = false;
    return true;
}

bool MacroStore::savesAllowed(std::string& why) const {
    if (!savesAllowed_) why = "the file has not been read, or was read only";
    return savesAllowed_;
}

// importProfile has the list written together with the settings; without this call the next
// saveIfChanged would write it a second time.
void MacroStore::markSaved() {
    changed_ = false;
    saveError_.clear();
}

bool MacroStore::saveIfChanged() {
    // True also when there was nothing to write, so false means a save was tried and failed.
    return changed_ ? saveMacros() : true;
}

// The pointer leads into the vector: do not keep it across an append, a removal or a load.
const MacroRecord* MacroStore::macroAt(int position) const {
    if (position < 0 || size_t(position) >= macros_.size()) return nullptr;
    return &macros_[size_t(position)];
}

MacroRecord MacroStore::addDefaultMacro() {
    // With two macros in the list the number is 3. After a removal that name may already be taken,
    // hence the call to makeUniqueName below.
    const std::u16string base = texts_.text("add_macro_text") + decimalText(int64_t(macros_.size() + 1));
    MacroRecord macro{};
    copyToField(macro.name, makeUniqueName(base));
    macros_.push_back(macro);
    changed_ = true;
    // The result is not passed on: after a failure the macro stays in the list, still marked as
    // changed.
    saveMacros();
    return macro;
}

int MacroStore::appendMacro(const MacroRecord& macro) {
    macros_.push_back(macro);
    changed_ = true;
    return int(macros_.size() - 1);
}

int MacroStore::appendMacroNamedUniquely(MacroRecord& macro) {
    // Done before the append, so the macro's own name is not yet in the list and cannot clash with
    // itself.
    copyToField(macro.name, makeUniqueName(fieldText(macro.name)));
    return appendMacro(macro);
}

bool MacroStore::removeMacro(int position) {
    if (macroAt(position) == nullptr) return false;
    // Every later macro moves down one position, and the macroIndex values held by buttons are not
    // adjusted here.
    macros_.erase(macros_.begin() + position);
    changed_ = true;
    return true;
}

bool MacroStore::renameMacro(int position, std::u16string_view name) {
    if (macroAt(position) == nullptr) return false;
    // Only the length can make this fail; whether another macro has the same name is not checked
    // here.
    if (!copyToField(macros_[size_t(position)].name, name)) return false;
    changed_ = true;
    return true;
}

bool MacroStore::findName(std::u16string_view name) const {
    // The qualified name reaches the free function, which this member would otherwise hide.
    return velkaro::findName(macros_, name);
}

std::u16string MacroStore::makeUniqueName(std::u16string_view base) const {
    return velkaro::makeUniqueName(macros_, base, kMacroNameCapacity);
}

std::pair<int, bool> MacroStore::matchMacro(const ButtonAssignment& button) const {
    const std::u16string_view name = fieldText(button.macroName);
    for (size_t i = 0; i < macros_.size(); ++i) {
        const MacroRecord& macro = macros_[i];
        if (!equalsIgnoreCase(fieldText(macro.name), name)) continue;
        // Steps past the count are not compared: with 3 steps, whatever the other 43 entries hold
        // makes no difference. The clamped count keeps the comparison inside both arrays.
        const bool identical = macro.eventCount == int32_t(button.macroEventCount) &&
                               std::memcmp(macro.events, button.macroEvents,
                                           size_t(storedStepCount(macro)) * sizeof(MacroEvent)) == 0;
        return {int(i), identical};
    }
    return {-1, false};
}

bool MacroStore::assignMacroToButton(ButtonAssignment& button, int macroPosition, int repeatMode,
                                     int loopCount) const {
    const MacroRecord* macro = macroAt(macroPosition);
    // Tested before the first write, which is what leaves the button unchanged for a bad position.
    if (macro == nullptr) return false;
    button.macroRepeatMode = repeatMode;
    button.macroLoopCount = loopCount;
    button.macroIndex = macroPosition;
    // One unit of the field is kept for the terminator, so 23 of the 24 remain for the name.
    copyToField(button.macroName, shortenToUnits(fieldText(macro->name), kMacroNameCapacity - 1));
    button.macroEventCount = uint16_t(uint32_t(macro->eventCount) & 0xFFFFu);
    // All the entries are copied, not just those counted, so no steps of an earlier macro remain.
    std::memcpy(button.macroEvents, macro->events, sizeof button.macroEvents);
    // The value by which syncButtonMacros and importProfile recognise a macro button.
    button.function = 17;
    return true;
}

} // namespace velkaro
