// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Export and import of one profile (.pro, one ProfileRecord) or one macro (.macro, one
// MacroRecord). The dialogs that choose the paths live in the user interface; these work on paths.
// Failures are results. A file that cannot be read, or holds less than one record, changes
// nothing; an import that cannot be saved is reported, with the import kept in memory (the stores
// stay marked as changed, so a later save writes it).

#include <string>
#include <vector>

#include "profiles/macro_store.h"
#include "profiles/settings_store.h"

namespace velkaro {

enum class FileStatus {
    Ok,
    OpenFailed,  // missing, not a regular file, or unreadable
    TooShort,    // fewer bytes than one record
    WriteFailed, // an export could not be written; the target is as it was
};

// A short English description of the status, for the debug log.
const char* describe(FileStatus status);

struct FileResult {
    FileStatus status = FileStatus::Ok;
    std::string message; // what went wrong, with the path; empty on success
    bool ok() const { return status == FileStatus::Ok; }
};

struct ProfileImportResult : FileResult {
    std::u16string name;             // the name the profile was stored with
    int position = -1;               // its position in the profile list
    std::vector<int> macroPositions; // the macros made from its macro buttons, in button order
    // False when macros were made but the import could not be saved; then neither file changed on
    // disk, and the import stays in memory with both stores marked changed.
    bool saved = true;
    std::string saveError; // the file and the cause, when not saved
};

struct MacroImportResult : FileResult {
    std::u16string name;
    int position = -1;
    bool saved = true; // false when macro.data could not be written (the macro is in the list)
};

// Writes the record's 32,996 bytes to path, atomically.
FileResult exportProfile(const std::string& path, const ProfileRecord& record);

// Appends the file's profile under a unique name; every button with function 17 gets a new macro
// of its own (unique name, the button's loop count and steps) and its macroIndex. When such macros
// were made, macro.data and pro.data are saved at once as one change (both or neither), so a
// failed or interrupted import never leaves macros without their profile; otherwise nothing is
// saved. Does not select the profile: the caller selects it and requests an apply.
ProfileImportResult importProfile(const std::string& path, SettingsStore& settings, MacroStore& macros);

// Writes the macro's 240 bytes to path, atomically.
FileResult exportMacro(const std::string& path, const MacroRecord& macro);

// Appends the file's macro under a unique name and saves macro.data.
MacroImportResult importMacro(const std::string& path, MacroStore& macros);

} // namespace velkaro
