// SPDX-License-Identifier: GPL-3.0-or-later
// The macro file macro.data as the program reads it at start: whole 240-byte records, a partial
// last one dropped. Whatever it holds, every step count read stays within 0..46, a macro copied
// into a button keeps the button's record, and what a save writes reads back the same.

#include "fuzz_support.h"

#include "profiles/macro_store.h"
#include "profiles/profile_defaults.h"
#include "support/map_text_lookup.h"
#include "texts/utf16.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velkaro;
    using fuzz::check;
    static const MapTextLookup texts;
    const std::string folder = fuzz::freshFolder("macros");
    MacroStore macros(folder, texts);
    fuzz::writeFile(macros.macroPath(), data, size);
    const MacroLoadReport report = macros.loadMacros();
    check(macros.count() == size / sizeof(MacroRecord), "every whole record is read");
    check(report.droppedTrailingBytes == size % sizeof(MacroRecord), "only a partial record is dropped");
    ProfileRecord profile = newProfileRecord();
    for (const MacroRecord& m : macros.macros()) {
        const int steps = storedStepCount(m);
        check(steps >= 0 && steps <= kMaxMacroSteps, "a step count within the record");
        check(fieldText(m.name).size() <= size_t(kMacroNameCapacity), "a name within its field");
        const ProfileRecord before = profile;
        copyMacroIntoButton(profile.buttons[0], m);
        check(std::memcmp(&profile.buttons[1], &before.buttons[1],
                          sizeof(ButtonAssignment) * (kButtonCount - 1)) == 0,
              "a macro copied into a button stays in that button");
    }
    if (macros.count() == 0) return 0;
    check(macros.saveMacros(), "the scratch folder takes the save");
    MacroStore again(folder, texts);
    again.loadMacrosReadOnly();
    check(again.count() == macros.count(), "the save keeps every macro");
    check(std::memcmp(again.macros().data(), macros.macros().data(), macros.count() * sizeof(MacroRecord)) ==
              0,
          "the save keeps every byte");
    return 0;
}
