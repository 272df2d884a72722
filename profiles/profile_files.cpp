// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/profile_files.h"

#include <cstring>

#include "platform/atomic_file.h"
#include "platform/debug_log.h"
#include "profiles/unique_names.h"
#include "texts/utf16.h"

namespace velkaro {

namespace {

constexpr uint8_t kMacroFunction = 17;

// Reads exactly one record from the start of the file; what follows it is ignored.
template <class Record> FileResult readRecord(const std::string& path, Record& record) {
    std::vector<std::byte> bytes;
    const ReadStatus status = readFile(path, bytes, sizeof(Record));
    if (status != ReadStatus::Ok) {
        const char* why = status == ReadStatus::Missing      ? "no such file"
                          : status == ReadStatus::NotRegular ? "not a regular file"
                                                             : "cannot be read";
        return {FileStatus::OpenFailed, path + ": " + why};
    }
    if (bytes.size() < sizeof(Record)) {
        return {FileStatus::TooShort, path + ": " + std::to_string(bytes.size()) + " bytes, a record needs " +
                                          std::to_string(sizeof(Record))};
    }
    std::memcpy(static_cast<void*>(&record), bytes.data(), sizeof(Record));
    return {};
}

template <class Record> FileResult writeRecord(const std::string& path, const Record& record) {
    // An export killed while it wrote left its temporary beside the target; nothing else would
    // ever remove it. Another program may be exporting to the same file now, so only the
    // temporaries of programs that have ended go.
    sweepAbandonedTemporaries(path);
    const WriteResult written = writeFileAtomically(path, {bytesOf(record)});
    if (!written) {
        debugLog("the export was not written: " + written.message);
        return {FileStatus::WriteFailed, written.message};
    }
    return {};
}

} // namespace

const char* describe(FileStatus status) {
    switch (status) {
    case FileStatus::Ok:
        return "ok";
    case FileStatus::OpenFailed:
        return "the file cannot be opened";
    case FileStatus::TooShort:
        return "the file is shorter than one record";
    case FileStatus::WriteFailed:
        return "the file cannot be written";
    }
    return "unknown";
}

FileResult exportProfile(const std::string& path, const ProfileRecord& record) {
    return writeRecord(path, record);
}

FileResult exportMacro(const std::string& path, const MacroRecord& macro) {
    return writeRecord(path, macro);
}

ProfileImportResult importProfile(const std::string& path, SettingsStore& settings, MacroStore& macros) {
    ProfileImportResult result;
    ProfileRecord record;
    static_cast<FileResult&>(result) = readRecord(path, record);
    if (!result.ok()) return result;

    // Every macro button gets a macro of its own, even when the same steps or the same name are
    // already in the list; the names are made unique one after another.
    for (ButtonAssignment& button : record.buttons) {
        if (button.function != kMacroFunction) continue;
        MacroRecord macro{};
        const std::u16string name = macros.makeUniqueName(fieldText(button.macroName));
        copyToField(macro.name, name);
        copyToField(button.macroName, name);
        macro.loopCount = button.macroLoopCount;
        macro.eventCount = button.macroEventCount;
        std::memcpy(macro.events, button.macroEvents, sizeof macro.events);
        button.macroIndex = macros.appendMacro(macro);
        result.macroPositions.push_back(button.macroIndex);
    }
    result.position = settings.appendProfileNamedUniquely(record);
    result.name = std::u16string(fieldText(record.name));
    if (result.macroPositions.empty()) return result;

    // The macros belong to the profile: both files change together or neither does.
    std::string why;
    if (!macros.savesAllowed(why)) {
        result.saved = false;
        result.saveError = macros.macroPath() + ": " + why;
        return result;
    }
    const ByteSpan macroBytes[] = {bytesOf(macros.macros())};
    const FileImage macroFile{macros.macroPath(), std::span<const ByteSpan>(macroBytes)};
    result.saved = settings.saveSettingsTogether(std::span<const FileImage>(&macroFile, 1));
    if (result.saved) {
        macros.markSaved();
    } else {
        result.saveError = settings.saveError();
        debugLog("the import was not saved: " + result.saveError);
    }
    return result;
}

MacroImportResult importMacro(const std::string& path, MacroStore& macros) {
    MacroImportResult result;
    MacroRecord macro;
    static_cast<FileResult&>(result) = readRecord(path, macro);
    if (!result.ok()) return result;
    result.position = macros.appendMacroNamedUniquely(macro);
    result.name = std::u16string(fieldText(macro.name));
    result.saved = macros.saveMacros();
    return result;
}

} // namespace velkaro
