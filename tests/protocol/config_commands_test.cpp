// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol_fixtures.h"

#include "buttons/button_function_catalog.h"
#include "protocol/config_commands.h"

#include <gtest/gtest.h>

#include <climits>

namespace velkaro {
namespace {

using testing::bytesOf;
using testing::defaultProfile;
using testing::hex;

void expectSum(const CommandBuffer& c, size_t first, size_t end, size_t at) {
    EXPECT_EQ(testing::storedSum(c, at), testing::sum(c, first, end)) << "checksum of code " << int(c.code());
}

void expectZeroAfter(const CommandBuffer& c) {
    for (size_t i = c.length; i < c.bytes.size(); ++i)
        ASSERT_EQ(c.bytes[i], 0) << "byte " << i;
}

TEST(ConfigCommands, ResetCommandIsFixed) {
    EXPECT_EQ(bytesOf(buildResetCommand()), hex("0C 0A 01 FE 01 FE 00 00 00 00"));
}

TEST(ConfigCommands, DpiSensorCommandOfNewProfile) {
    ProfileRecord p = defaultProfile();
    p.liftOffDistance = 1;
    p.angleSnap = 1;
    const CommandBuffer c = buildDpiSensorCommand(p);
    ASSERT_EQ(c.length, 56u);
    const auto b = bytesOf(c);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), hex("04 38 01 01 00 1F 01 01"));
    // Stage values minus one: 8, 16, 32, 64, 128, 520, then 0 twice (sent like 1).
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 24),
              hex("07 0F 1F 3F 7F 07 00 00  00 00 00 00 00 02 00 00"));
    EXPECT_EQ(b[24], 2); // stage 1 (0-based) travels 1-based
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 25, b.begin() + 49),
              hex("FF0000 00FF00 0000FF FF00FF 00FFFF FFFF00 FF4000 FFFFFF"));
    EXPECT_EQ(b[49], 0x01);
    expectSum(c, 3, 50, 50);
    EXPECT_EQ(b[52] | b[53] | b[54] | b[55], 0);
    expectZeroAfter(c);
}

TEST(ConfigCommands, DpiValueZeroAndOneBothSendZero) {
    ProfileRecord p = defaultProfile();
    p.dpiValue[0] = 0;
    p.dpiValue[1] = 1;
    p.dpiValue[2] = -7;
    const auto b = bytesOf(buildDpiSensorCommand(p));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b[size_t(8 + i)], 0) << i;
        EXPECT_EQ(b[size_t(16 + i)], 0) << i;
    }
}

TEST(ConfigCommands, StageMaskCountsOnlyTheValueOne) {
    ProfileRecord p = defaultProfile();
    for (int i = 0; i < 8; ++i)
        p.dpiStageEnabled[i] = 0;
    p.dpiStageEnabled[0] = 1;
    p.dpiStageEnabled[3] = 2; // "anything else" is not in use
    p.dpiStageEnabled[7] = 1;
    EXPECT_EQ(buildDpiSensorCommand(p).bytes[5], 0x81);
}

TEST(ConfigCommands, ExtremeFieldValuesAreTruncatedNotOverflowed) {
    // Any 32-bit value a file holds must encode without signed overflow (UBSan checks this).
    ProfileRecord p = defaultProfile();
    p.dpiValue[0] = INT32_MIN;
    p.dpiValue[1] = INT32_MAX;
    p.dpiStage = INT32_MAX;
    p.lightSpeed = INT32_MIN;
    p.lightingMode = INT32_MIN;
    p.sleepTimer = -1;
    const auto d = bytesOf(buildDpiSensorCommand(p));
    EXPECT_EQ(d[8], 0); // negative after the minus one: sent as zero
    EXPECT_EQ(d[9], 0xFE);
    EXPECT_EQ(d[17], 0xFF);
    EXPECT_EQ(d[24], 0x00);
    const auto l = bytesOf(buildLightingCommand(p));
    EXPECT_EQ(l[3], 0x00);
    EXPECT_EQ(l[4], 0xF9); // (0xFF & 0xF0) | low byte of 9 - INT32_MIN
    EXPECT_EQ(l[5], 0xF8);
}

TEST(ConfigCommands, LightingCommandOfNewProfile) {
    const CommandBuffer c = buildLightingCommand(defaultProfile());
    // Mode 5, sleep 10 (0x0A) split over two nibbles, speed 6 sent as 3, brightness fixed at 8.
    EXPECT_EQ(std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + 11),
              hex("05 0F 01 50 03 A8 00 00 FF 01 04"));
    expectSum(c, 3, 11, 11);
    EXPECT_EQ(c.length, 15u);
    expectZeroAfter(c);
}

TEST(ConfigCommands, LightingSendsBrightnessOnlyForModesOneAndNine) {
    struct Case {
        int mode;
        uint8_t low;
    } cases[] = {{0, 8}, {1, 3}, {2, 8}, {5, 8}, {9, 3}, {11, 8}};
    for (const auto& k : cases) {
        ProfileRecord p = defaultProfile();
        p.lightingMode = k.mode;
        p.lightBrightness = 3;
        p.sleepTimer = 0x25;
        const CommandBuffer c = buildLightingCommand(p);
        EXPECT_EQ(c.bytes[3], uint8_t(k.mode << 4)) << k.mode;
        EXPECT_EQ(c.bytes[5], uint8_t(0x50 | k.low)) << k.mode;
        EXPECT_EQ(c.bytes[4], uint8_t(0x20 | 3)) << k.mode;
    }
}

TEST(ConfigCommands, PollingRateCodes) {
    struct Case {
        int32_t rate;
        const char* bytes;
    } cases[] = {{0, "06 09 01 20 DF 00 00 00 00"},  {1, "06 09 01 10 EF 00 00 00 00"},
                 {2, "06 09 01 08 F7 00 00 00 00"},  {3, "06 09 01 04 FB 00 00 00 00"},
                 {4, "06 09 01 02 FD 00 00 00 00"},  {5, "06 09 01 01 FE 00 00 00 00"},
                 {6, "06 09 01 40 BF 00 00 00 00"},  {7, "06 09 01 02 FD 00 00 00 00"},
                 {-1, "06 09 01 02 FD 00 00 00 00"}, {INT32_MIN, "06 09 01 02 FD 00 00 00 00"}};
    for (const auto& k : cases) {
        ProfileRecord p = defaultProfile();
        p.pollingRate = k.rate;
        EXPECT_EQ(bytesOf(buildPollingRateCommand(p)), hex(k.bytes)) << k.rate;
    }
}

TEST(ConfigCommands, PollingRateCodesMapBack) {
    for (int32_t rate = 0; rate <= 6; ++rate)
        EXPECT_EQ(pollingRateFromDeviceCode(pollingRateDeviceCode(rate)), rate);
    EXPECT_FALSE(pollingRateFromDeviceCode(0x03));
    EXPECT_FALSE(pollingRateFromDeviceCode(0x0140));
    EXPECT_FALSE(pollingRateFromDeviceCode(0));
}

TEST(ConfigCommands, WakeupCommand) {
    ProfileRecord p = defaultProfile();
    EXPECT_EQ(bytesOf(buildWakeupCommand(p)), hex("07 08 01 FE 00 FF 00 00"));
    p.wakeup = 0;
    EXPECT_EQ(bytesOf(buildWakeupCommand(p)), hex("07 08 00 FF 00 FF 00 00"));
    p.wakeup = 0x1234;
    EXPECT_EQ(bytesOf(buildWakeupCommand(p)), hex("07 08 34 CB 00 FF 00 00"));
}

TEST(ConfigCommands, ButtonCommandCarriesWireBytesShortcutsAndMacroNumbers) {
    ProfileRecord p = defaultProfile();
    p.buttons[4].function = 16;
    p.buttons[4].shortcutModifiers = 0x05;
    p.buttons[4].shortcutKey = 0x04;
    testing::assignMacro(p, 10, {{0x04, 1, 10}});
    p.buttons[11].function = 200; // not in the catalog
    const CommandBuffer c = buildButtonCommand(p);
    ASSERT_EQ(c.length, 59u);
    EXPECT_EQ(std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + 3), hex("08 3B 01"));
    for (int k = 0; k < 18; ++k) {
        const auto wire = buttonWireBytes(p.buttons[k], k);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(c.bytes[size_t(3 + 3 * k) + i], wire[i]) << "button " << k;
    }
    EXPECT_EQ(std::vector<uint8_t>(c.bytes.begin() + 3 + 12, c.bytes.begin() + 3 + 15), hex("11 05 04"));
    EXPECT_EQ(std::vector<uint8_t>(c.bytes.begin() + 3 + 27, c.bytes.begin() + 3 + 30), hex("12 00 0A"));
    EXPECT_EQ(std::vector<uint8_t>(c.bytes.begin() + 3 + 33, c.bytes.begin() + 3 + 36), hex("00 00 00"));
    expectSum(c, 3, 57, 57);
    expectZeroAfter(c);
}

TEST(ConfigCommands, MacroStepPairs) {
    struct Case {
        MacroEvent step;
        const char* pairs;
        int count;
    } cases[] = {
        {{0x04, 1, 10}, "0B 04", 1},          // odd delay: the flag shares bit 0
        {{0x05, 2, 1}, "83 05", 1},           // raised to 2
        {{0x06, 1, 250}, "33 06 02 03", 2},   // long delay: remainder, then hundreds
        {{0x07, 2, 127}, "FF 07", 1},         // longest single pair
        {{0x08, 1, 128}, "1D 08 01 03", 2},   // 28 | 1
        {{0x09, 3, 200}, "83 09 02 03", 2},   // action 3 counts as up; 200 % 100 = 0 raised to 2
        {{0x0A, 1, 65535}, "23 0A 8F 03", 2}, // 655 sends its low byte
    };
    for (const auto& k : cases) {
        ProfileRecord p = defaultProfile();
        testing::assignMacro(p, 3, {k.step});
        const CommandBuffer c = buildMacroCommand(p, 3);
        const auto want = hex(k.pairs);
        EXPECT_EQ(c.bytes[8], k.count) << k.pairs;
        EXPECT_EQ(
            std::vector<uint8_t>(c.bytes.begin() + 9, c.bytes.begin() + 9 + std::ptrdiff_t(want.size())),
            want)
            << k.pairs;
        EXPECT_EQ(c.bytes[9 + want.size()], 0) << k.pairs;
    }
}

TEST(ConfigCommands, MacroHeaderAndChecksum) {
    ProfileRecord p = defaultProfile();
    testing::assignMacro(p, 18, {{0x04, 1, 10}, {0x04, 2, 250}}, 0);
    p.buttons[17].macroRepeatMode = 0x102;
    p.buttons[17].macroSpareByte = 0x5A;
    const CommandBuffer c = buildMacroCommand(p, 18);
    ASSERT_EQ(c.length, 111u);
    EXPECT_EQ(std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + 13),
              hex("09 6F 12 02 5A 5A 5A 01 03 0B 04 B3 04"));
    EXPECT_EQ(c.bytes[13], 0x02);
    EXPECT_EQ(c.bytes[14], 0x03);
    expectSum(c, 3, 109, 109);
    expectZeroAfter(c);

    p.buttons[17].macroLoopCount = 256; // low byte 0 is sent as 1 too
    EXPECT_EQ(buildMacroCommand(p, 18).bytes[7], 1);
    p.buttons[17].macroLoopCount = 255;
    EXPECT_EQ(buildMacroCommand(p, 18).bytes[7], 255);
}

TEST(ConfigCommands, OversizedMacroStopsAtTheLastWholeStepThatFits) {
    ProfileRecord p = defaultProfile();
    std::vector<MacroEvent> steps;
    for (int i = 0; i < 46; ++i)
        steps.push_back({uint8_t(0x04 + i), uint8_t(1 + i % 2), 300});
    testing::assignMacro(p, 1, steps);
    p.buttons[0].macroEventCount = 0xFFFF; // a file may claim anything; 46 are read
    const CommandBuffer c = buildMacroCommand(p, 1);
    EXPECT_EQ(c.bytes[8], 50);                     // 25 steps of two pairs
    EXPECT_EQ(c.bytes[9 + 2 * 48 + 1], 0x04 + 24); // key of the last step that fits
    EXPECT_EQ(c.bytes[9 + 2 * 49 + 1], 0x03);
    expectSum(c, 3, 109, 109);
    expectZeroAfter(c);

    // 49 pairs used, then a two-pair step: it is left out whole rather than cut in half.
    ProfileRecord q = defaultProfile();
    std::vector<MacroEvent> mixed;
    for (int i = 0; i < 24; ++i)
        mixed.push_back({0x04, 1, 300});
    mixed.push_back({0x05, 1, 10});
    mixed.push_back({0x06, 2, 300});
    testing::assignMacro(q, 1, mixed);
    const CommandBuffer d = buildMacroCommand(q, 1);
    EXPECT_EQ(d.bytes[8], 49);
    EXPECT_EQ(d.bytes[9 + 2 * 48 + 1], 0x05);
    EXPECT_EQ(d.bytes[9 + 2 * 49], 0);
    EXPECT_EQ(d.bytes[9 + 2 * 49 + 1], 0);
    expectSum(d, 3, 109, 109);
}

TEST(ConfigCommands, MacroOfAButtonOutsideTheRecordCarriesNoSteps) {
    ProfileRecord p = defaultProfile();
    testing::assignMacro(p, 1, {{0x04, 1, 10}});
    for (int n : {0, 19, -1}) {
        const CommandBuffer c = buildMacroCommand(p, n);
        EXPECT_EQ(c.length, 111u);
        EXPECT_EQ(c.bytes[2], 0);
        EXPECT_EQ(c.bytes[8], 0);
    }
}

} // namespace
} // namespace velkaro
