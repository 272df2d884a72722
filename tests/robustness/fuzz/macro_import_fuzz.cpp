// SPDX-License-Identifier: GPL-3.0-or-later
// A .macro file imported into a macro list that already holds one. A file shorter than one record
// changes nothing; any other adds one macro under a unique name that fits its field, saved.

#include "fuzz_support.h"

#include "profiles/macro_store.h"
#include "profiles/profile_files.h"
#include "support/map_text_lookup.h"
#include "texts/utf16.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velkaro;
    using fuzz::check;
    static const MapTextLookup texts;
    const std::string folder = fuzz::freshFolder("import-macro");
    MacroStore macros(folder, texts);
    macros.loadMacros();
    macros.addDefaultMacro();
    const size_t before = macros.count();
    const std::string path = folder + "imported.macro";
    fuzz::writeFile(path, data, size);

    const MacroImportResult r = importMacro(path, macros);
    check(r.ok() == (size >= sizeof(MacroRecord)), "short macro files are refused");
    check(macros.count() == before + (r.ok() ? 1 : 0), "one macro per import");
    if (!r.ok()) return 0;
    check(r.saved, "the scratch folder takes the save");
    check(r.name.size() < kMacroNameCapacity, "the name fits its field");
    const MacroRecord* m = macros.macroAt(r.position);
    check(m != nullptr && fieldText(m->name) == r.name, "the macro is stored under its name");
    for (int k = 0; k < int(before); ++k)
        check(!equalsIgnoreCase(fieldText(macros.macroAt(k)->name), r.name), "a unique macro name");
    check(m != nullptr && storedStepCount(*m) <= kMaxMacroSteps, "a step count within the record");
    return 0;
}
