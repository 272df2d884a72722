// SPDX-License-Identifier: GPL-3.0-or-later
// Saves pro.data in a loop until killed; the crash test checks what each kill leaves on disk.
// Generation g has 1 + g % 3 profiles named "g<g>-<i>", dpiValue[0] = g, reservedTail filled with
// the low byte of g, and profile g % count current. After every completed save one byte goes to
// standard output.

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "profiles/profile_defaults.h"
#include "profiles/settings_store.h"
#include "support/map_text_lookup.h"
#include "texts/utf16.h"

int main(int argc, char** argv) {
    using namespace velkaro;
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_save_loop <data folder/>\n");
        return 2;
    }
    MapTextLookup texts;
    SettingsStore store(argv[1], texts);
    store.loadSettings();
    for (int32_t generation = store.profileAt(0).dpiValue[0] + 1;; ++generation) {
        const size_t count = 1 + size_t(generation) % 3;
        while (store.profileCount() < count)
            store.appendProfile(newProfileRecord());
        while (store.profileCount() > count)
            store.removeProfile(int(store.profileCount() - 1));
        store.editEachProfile([generation](ProfileRecord& record, size_t i, bool) {
            copyToField(record.name, utf8ToUtf16("g" + std::to_string(generation) + "-" + std::to_string(i)));
            record.dpiValue[0] = generation;
            std::memset(record.reservedTail, generation & 0xFF, sizeof record.reservedTail);
        });
        store.selectProfile(int(size_t(generation) % count));
        if (!store.saveSettings()) return 1;
        const char done = 's';
        if (::write(1, &done, 1) != 1) return 1;
    }
}
