// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A settings store in a fresh temporary folder, loaded as on first run.

#include "common/temp_folder.h"
#include "profiles/settings_store.h"
#include "support/map_text_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velkaro::testing {

struct StoreFixture {
    TempFolder folder;
    MapTextLookup texts;
    SettingsStore store{folder.path() + "/", texts};

    StoreFixture() { store.loadSettings(); }

    // The current profile as the settings file holds it.
    ProfileRecord savedCurrent() const {
        std::ifstream in(store.settingsPath(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ProfileRecord r{};
        const size_t at = kSettingsHeaderSize + size_t(store.currentProfile()) * sizeof(ProfileRecord);
        if (bytes.size() >= at + sizeof r) std::memcpy(&r, bytes.data() + at, sizeof r);
        return r;
    }
};

} // namespace velkaro::testing
