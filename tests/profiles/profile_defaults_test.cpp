// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/macro_record.h"
#include "profiles/profile_defaults.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace velkaro {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kRecordSize = 32996;
constexpr size_t kButtons = 2468;
constexpr size_t kButtonSize = 1272;

void put32(Bytes& b, size_t offset, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i)
        b[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

void put16(Bytes& b, size_t offset, uint16_t value) {
    b[offset] = static_cast<uint8_t>(value);
    b[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void putRgb(Bytes& b, size_t offset, uint8_t r, uint8_t g, uint8_t bl) {
    b[offset] = r;
    b[offset + 1] = g;
    b[offset + 2] = bl;
    b[offset + 3] = 0;
}

// The defaults written straight from the layout tables, byte by byte, independent of the structs.
Bytes expectedDefaultBytes() {
    Bytes b(kRecordSize, 0);
    put32(b, 2200, 420);
    put32(b, 2204, 3);
    put32(b, 2212, 6);
    const int32_t dpi[8] = {8, 16, 32, 64, 128, 520, 0, 0};
    const int32_t enabled[8] = {1, 1, 1, 1, 1, 0, 0, 0};
    for (size_t i = 0; i < 8; ++i) {
        put32(b, 2244 + 4 * i, dpi[i]);
        put32(b, 2276 + 4 * i, dpi[i]);
        put32(b, 2308 + 4 * i, enabled[i]);
    }
    put32(b, 2340, 8);
    put32(b, 2344, 6);
    put32(b, 2348, 10);
    put32(b, 2352, 1);
    put32(b, 2356, 1);
    put32(b, 2360, 6);
    put32(b, 2376, 1);
    put32(b, 2380, 5);
    put32(b, 2384, 3);
    b[2388] = 1;
    put32(b, 2392, 4);
    put32(b, 2396, 1);
    putRgb(b, 2400, 0, 0, 255);
    const uint8_t dpiColours[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},  {255, 0, 255},
                                      {0, 255, 255}, {255, 255, 0}, {255, 64, 0}, {255, 255, 255}};
    const uint8_t reservedColours[8][3] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 0, 255},
                                           {255, 255, 0}, {255, 255, 255}, {255, 255, 255}, {255, 128, 0}};
    for (size_t i = 0; i < 8; ++i) {
        putRgb(b, 2404 + 4 * i, dpiColours[i][0], dpiColours[i][1], dpiColours[i][2]);
        putRgb(b, 2436 + 4 * i, reservedColours[i][0], reservedColours[i][1], reservedColours[i][2]);
    }
    const uint8_t functions[18] = {1, 2, 3, 6, 0, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 11, 12};
    for (size_t i = 0; i < 18; ++i) {
        const size_t base = kButtons + kButtonSize * i;
        b[base] = static_cast<uint8_t>(i);
        b[base + 1] = functions[i];
        put16(b, base + 8, 562);
        put32(b, base + 1072, -1);
        put32(b, base + 1076, -1);
    }
    return b;
}

Bytes bytesOf(const ProfileRecord& record) {
    Bytes b(sizeof record);
    std::memcpy(b.data(), &record, sizeof record);
    return b;
}

ProfileRecord recordOf(const Bytes& b) {
    ProfileRecord record;
    std::memcpy(&record, b.data(), sizeof record);
    return record;
}

Bytes patternBytes() {
    Bytes b(kRecordSize);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(0xA5 ^ (i * 7) ^ (i >> 8));
    return b;
}

void expectBytesEqual(const Bytes& actual, const Bytes& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    int reported = 0;
    for (size_t i = 0; i < actual.size() && reported < 10; ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "byte " << i << ": " << int(actual[i]) << ", expected " << int(expected[i]);
            ++reported;
        }
    }
}

TEST(ProfileDefaults, NewRecordIsExactlyTheDefaultTables) {
    expectBytesEqual(bytesOf(newProfileRecord()), expectedDefaultBytes());
}

TEST(ProfileDefaults, ProfileResetKeepsOnlyNameMoveModeAndTheUntouchedBytes) {
    const Bytes before = patternBytes();
    ProfileRecord record = recordOf(before);
    resetProfileDefaults(record);
    const Bytes after = bytesOf(record);

    Bytes expected = expectedDefaultBytes();
    const auto keep = [&](size_t from, size_t to) {
        for (size_t i = from; i <= to; ++i)
            expected[i] = before[i];
    };
    keep(0, 199);     // name
    keep(202, 1199);  // reservedText1 after its first code unit
    keep(1202, 2199); // reservedText2 after its first code unit
    keep(2209, 2211);
    keep(2216, 2223);
    keep(2236, 2243);
    keep(2364, 2367); // moveMode
    keep(2389, 2391);
    expectBytesEqual(after, expected);
}

TEST(ProfileDefaults, ProfileResetClearsShortcutsAndMacroCopies) {
    ProfileRecord record = newProfileRecord();
    ButtonAssignment& button = record.buttons[2];
    button.function = 17;
    button.shortcutKey = 0x3A;
    button.shortcutModifiers = 5;
    button.macroName[0] = u'M';
    button.macroEventCount = 3;
    button.macroEvents[0] = {0x04, 1, 20};
    button.macroIndex = 4;
    button.macroLoopCount = 9;
    record.reservedTail[100] = 7;
    resetProfileDefaults(record);
    expectBytesEqual(bytesOf(record), expectedDefaultBytes());
}

TEST(ProfileDefaults, DpiResetChangesOnlyTheDpiFields) {
    const Bytes before = patternBytes();
    ProfileRecord record = recordOf(before);
    resetDpiDefaults(record);
    const Bytes after = bytesOf(record);
    const Bytes defaults = expectedDefaultBytes();

    const auto isDpiByte = [](size_t i) {
        return (i >= 2244 && i < 2340) || (i >= 2356 && i < 2360) || (i >= 2404 && i < 2436);
    };
    for (size_t i = 0; i < kRecordSize; ++i) {
        ASSERT_EQ(after[i], isDpiByte(i) ? defaults[i] : before[i]) << "byte " << i;
    }
}

TEST(ProfileDefaults, DefaultButtonFunctionOutsideTheButtonsIsOff) {
    EXPECT_EQ(defaultButtonFunction(0), 1);
    EXPECT_EQ(defaultButtonFunction(17), 12);
    EXPECT_EQ(defaultButtonFunction(-1), 0);
    EXPECT_EQ(defaultButtonFunction(18), 0);
}

TEST(StoredStepCount, ClampsWhatFilesClaim) {
    ButtonAssignment button{};
    MacroRecord macro{};
    const struct {
        int32_t stored;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {46, 46}, {47, 46}, {65535, 46}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 46}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        macro.eventCount = c.stored;
        EXPECT_EQ(storedStepCount(macro), c.expected);
        if (c.stored >= 0 && c.stored <= 65535) {
            button.macroEventCount = static_cast<uint16_t>(c.stored);
            EXPECT_EQ(storedStepCount(button), c.expected);
            EXPECT_EQ(button.macroEventCount, c.stored); // the stored value itself stays
        }
    }
}

} // namespace
} // namespace velkaro
