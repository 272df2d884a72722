// SPDX-License-Identifier: GPL-3.0-or-later
// A .pro file imported into settings that already hold a profile and a macro. A file shorter than
// one record changes nothing; any other adds one profile under a unique name that fits its field,
// and one macro of its own for each of its macro buttons, which then points at it.

#include "fuzz_support.h"

#include "profiles/macro_store.h"
#include "profiles/profile_files.h"
#include "profiles/settings_store.h"
#include "support/map_text_lookup.h"
#include "texts/utf16.h"

namespace {
constexpr uint8_t kMacroFunction = 17; // the button function that carries a macro
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velkaro;
    using fuzz::check;
    static const MapTextLookup texts;
    const std::string folder = fuzz::freshFolder("import");
    SettingsStore settings(folder, texts);
    MacroStore macros(folder, texts);
    settings.loadSettings();
    macros.loadMacros();
    macros.addDefaultMacro();
    const size_t profiles = settings.profileCount();
    const size_t before = macros.count();
    const std::string path = folder + "imported.pro";
    fuzz::writeFile(path, data, size);

    const ProfileImportResult r = importProfile(path, settings, macros);
    check(r.ok() == (size >= sizeof(ProfileRecord)), "short profile files are refused");
    check(settings.profileCount() == profiles + (r.ok() ? 1 : 0), "one profile per import");
    check(macros.count() == before + r.macroPositions.size(), "one macro per macro button");
    if (!r.ok()) return 0;
    check(r.position == int(profiles), "appended at the end");
    check(r.name.size() < kProfileNameCapacity, "the name fits its field");
    for (size_t k = 0; k < profiles; ++k)
        check(!equalsIgnoreCase(fieldText(settings.profileAt(k).name), r.name), "a unique profile name");
    const ProfileRecord imported = settings.profileAt(size_t(r.position));
    size_t macroButtons = 0;
    for (const ButtonAssignment& b : imported.buttons) {
        if (b.function != kMacroFunction) continue;
        ++macroButtons;
        const MacroRecord* m = macros.macroAt(b.macroIndex);
        check(m != nullptr, "a macro button points at a macro");
        check(m != nullptr && fieldText(m->name) == fieldText(b.macroName), "the button names its macro");
        check(m != nullptr && storedStepCount(*m) <= kMaxMacroSteps, "a step count within the record");
    }
    check(macroButtons == r.macroPositions.size(), "every macro button got its macro");
    check(r.saved, "the scratch folder takes the import");
    return 0;
}
