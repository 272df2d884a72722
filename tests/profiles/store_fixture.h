// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh data folder per test, the language texts the stores ask for, and file helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "profiles/macro_record.h"
#include "profiles/profile_defaults.h"
#include "profiles/profile_record.h"
#include "profiles/settings_store.h"
#include "support/map_text_lookup.h"
#include "texts/utf16.h"

namespace velkaro::test {

inline std::vector<std::byte> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<std::byte> bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// True when size bytes at data all equal value.
inline bool allBytesAre(const void* data, size_t size, std::byte value) {
    const std::vector<std::byte> expected(size, value);
    return std::memcmp(data, expected.data(), size) == 0;
}

inline void writeBytes(const std::string& path, const std::vector<std::byte>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

template <class T> void appendBytes(std::vector<std::byte>& out, const T& object) {
    const auto* p = reinterpret_cast<const std::byte*>(&object);
    out.insert(out.end(), p, p + sizeof(T));
}

template <class Record> bool sameBytes(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

inline ProfileRecord namedProfile(std::u16string_view name) {
    ProfileRecord record = newProfileRecord();
    copyToField(record.name, name);
    return record;
}

inline MacroRecord namedMacro(std::u16string_view name, int steps = 0) {
    MacroRecord macro{};
    copyToField(macro.name, name);
    macro.eventCount = steps;
    for (int i = 0; i < steps && i < kMaxMacroSteps; ++i)
        macro.events[i] = {uint8_t(4 + i), 1, uint16_t(10 * i)};
    return macro;
}

// pro.data bytes: header (position + reserved filled with `reservedFill`) and the records.
inline std::vector<std::byte> settingsFile(int32_t currentProfile, const std::vector<ProfileRecord>& profiles,
                                           std::byte reservedFill = std::byte{0}) {
    std::vector<std::byte> bytes;
    appendBytes(bytes, currentProfile);
    bytes.insert(bytes.end(), kSettingsHeaderReservedSize, reservedFill);
    for (const ProfileRecord& record : profiles)
        appendBytes(bytes, record);
    return bytes;
}

class StoreFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path().empty());
        root_ = temp_.path();
        folder_ = root_ + "/Data/";
        texts_.set("add_profile_text", u"Profile");
        texts_.set("add_macro_text", u"Macro");
    }

    std::string settingsPath() const { return folder_ + "ms_2/pro.data"; }
    std::string macroPath() const { return folder_ + "ms_2/macro.data"; }
    std::vector<std::string> filesIn(const std::string& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    velkaro::testing::TempFolder temp_;
    std::string root_;
    std::string folder_;
    MapTextLookup texts_;
};

} // namespace velkaro::test
