// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The macro list shared by all profiles, and macro.data.
//
// Used from the user-interface thread only (the editor, the selection dialog, the imports and the
// refresh of button copies all run there), so it takes no lock. Buttons do not point into the
// list: an assignment copies the macro's name and steps into the button, and the name ties the
// two together again later.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profiles/macro_record.h"
#include "texts/text_lookup.h"

namespace velkaro {

inline constexpr size_t kMacroRecordSize = sizeof(MacroRecord);
// More macros than anyone records by hand; a larger macro.data (15 MiB) is taken for damaged and
// set aside before it is read whole.
inline constexpr size_t kMaxMacros = 65536;
inline constexpr size_t kMaxMacroFileSize = kMaxMacros * kMacroRecordSize;

struct MacroLoadReport {
    size_t macrosRead = 0;
    size_t droppedTrailingBytes = 0; // a partial last record was dropped
    bool tooLarge = false;           // larger than kMaxMacroFileSize: kept aside as damaged
    bool keptDamagedFile = false;    // an unreadable file, or one without a whole record, was moved aside...
    std::string damagedFilePath;     // ...to here
    size_t sweptTemporaries = 0;
};

// The button's copy of a macro as the refresh after the macro editor makes it: the name (the
// field cleared first), the low 16 bits of the step count and all 46 steps. function, the repeat
// mode, the loop count and macroIndex are left alone.
void copyMacroIntoButton(ButtonAssignment& button, const MacroRecord& macro);

class MacroStore {
  public:
    // dataFolder ends with "/"; the file is dataFolder + "ms_2/macro.data".
    MacroStore(std::string dataFolder, const TextLookup& texts);

    const std::string& folder() const { return folder_; }
    std::string macroPath() const;

    // Replaces the list with the file's complete records. A missing file gives an empty list and
    // writes nothing.
    MacroLoadReport loadMacros();
    // The same list, read the same way, with nothing written, swept or moved aside; every later
    // save is refused (until a loadMacros), so a reader cannot change the disk by accident.
    MacroLoadReport loadMacrosReadOnly();
    // Writes the whole list atomically (an empty list gives an empty file). False on failure, before
    // the first load (so an unread file is never replaced) and after a read-only one; the list is
    // unchanged and stays marked as changed. The cause of a failure goes to the debug log and stays
    // in saveError() (empty after a save that worked), as for SettingsStore.
    bool saveMacros();
    const std::string& saveError() const { return saveError_; }
    // For a save made together with pro.data (importProfile): whether this store may be written
    // (why not, if not), and that the list is on disk now.
    bool savesAllowed(std::string& why) const;
    void markSaved();
    // Called when a save fails after the last one worked (once per failure, not per retry).
    void setSaveFailureListener(std::function<void()> listener) { failureListener_ = std::move(listener); }
    bool saveIfChanged();
    bool changedSinceSave() const { return changed_; }

    const std::vector<MacroRecord>& macros() const { return macros_; }
    // For the macro editor, which edits the records in place; counts as a change.
    std::vector<MacroRecord>& editableMacros() {
        changed_ = true;
        return macros_;
    }
    void markChanged() { changed_ = true; }
    size_t count() const { return macros_.size(); }
    const MacroRecord* macroAt(int position) const; // null when out of range

    // A zero-filled record named "add_macro_text" + (count + 1) made unique, appended and saved.
    MacroRecord addDefaultMacro();
    // Appends the record as it is; returns its position. Not saved.
    int appendMacro(const MacroRecord& macro);
    // Gives macro a name unique in the list (from its own name, shortened to fit when needed),
    // appends it and returns its position; macro receives the stored name. Not saved.
    int appendMacroNamedUniquely(MacroRecord& macro);
    bool removeMacro(int position);
    // False (nothing changes) for a bad position or a name that does not fit 23 code units.
    bool renameMacro(int position, std::u16string_view name);

    bool findName(std::u16string_view name) const;
    std::u16string makeUniqueName(std::u16string_view base) const;

    // (position, identical): the first macro whose name equals the button's macroName ignoring
    // case, or -1; identical when its step count and those steps equal the button's copy.
    std::pair<int, bool> matchMacro(const ButtonAssignment& button) const;

    // Assigns macro `macroPosition` to the button: repeat mode, loop count, macroIndex, name,
    // steps, then function 17. False (the button unchanged) for a bad position.
    bool assignMacroToButton(ButtonAssignment& button, int macroPosition, int repeatMode,
                             int loopCount) const;

  private:
    enum class LoadMode { ReadWrite, ReadOnly };

    MacroLoadReport load(LoadMode mode);

    const std::string folder_;
    const TextLookup& texts_;
    std::vector<MacroRecord> macros_;
    bool changed_ = false;
    bool savesAllowed_ = false;
    std::string saveError_;
    std::function<void()> failureListener_;
    bool failureTold_ = false;
};

} // namespace velkaro
