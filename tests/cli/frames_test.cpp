// SPDX-License-Identifier: GPL-3.0-or-later
// frames and decode: the expected reports are written here from the command and report layouts,
// not taken from the encoders under test.

#include "cli_harness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace velkaro::testing {
namespace {

using Bytes = std::vector<uint8_t>;

uint16_t byteSum(const Bytes& b, size_t first, size_t end) {
    unsigned s = 0;
    for (size_t i = first; i < end; ++i)
        s += b[i];
    return uint16_t(s);
}

void putSum(Bytes& b, size_t first, size_t end, size_t at) {
    const uint16_t s = byteSum(b, first, end);
    b[at] = uint8_t(s >> 8);
    b[at + 1] = uint8_t(s);
}

std::string hexText(const Bytes& b) {
    std::string out;
    char piece[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(piece, sizeof piece, i == 0 ? "%02x" : " %02x", b[i]);
        out += piece;
    }
    return out;
}

// A command of length n from its leading bytes, zero-filled, with the command checksum over
// [first, end) stored at `at` when asked for.
Bytes command(size_t n, std::initializer_list<uint8_t> head) {
    Bytes c(head);
    c.resize(n, 0);
    return c;
}

// The commands of a full apply of a new profile, byte by byte from the layouts.
std::vector<Bytes> newProfileCommands() {
    Bytes reset = {0x0C, 0x0A, 0x01, 0xFE, 0x01, 0xFE, 0x00, 0x00, 0x00, 0x00};

    // Lift-off 0, ripple 0, stages 1..5 enabled, angle snap 0, motion sync 1; stage values
    // 8, 16, 32, 64, 128, 520, 0, 0 sent as value - 1 (0 for the empty stages); stage 2 current.
    Bytes dpi = command(56, {0x04, 0x38, 0x01, 0x00, 0x00, 0x1F, 0x00, 0x01, 0x07, 0x0F, 0x1F, 0x3F, 0x7F,
                             0x07, 0x00, 0x00,                               // low bytes
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, // high bytes
                             0x02,                                           // stage 2
                             0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00,
                             0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x40, 0x00, 0xFF, 0xFF, 0xFF, 0x01});
    putSum(dpi, 3, 50, 50);

    // Effect 5, sleep timer 10, speed 6 (sent as 9 - 6), brightness replaced by 8 outside
    // effects 1 and 9, blue, light-off 1, debounce 4.
    Bytes light =
        command(15, {0x05, 0x0F, 0x01, 0x50, 0x00 | 0x03, 0xA0 | 0x08, 0x00, 0x00, 0xFF, 0x01, 0x04});
    putSum(light, 3, 11, 11);

    Bytes polling = {0x06, 0x09, 0x01, 0x40, 0xBF, 0x00, 0x00, 0x00, 0x00}; // index 6
    Bytes wakeup = {0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00};

    // Left, right, wheel, DPI cycle, off, off, forward, backward, off x 8, scroll up, scroll down.
    const uint8_t actions[18] = {0x02, 0x03, 0x04, 0x0D, 0x01, 0x01, 0x06, 0x05, 0x01,
                                 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x09, 0x0A};
    Bytes buttons = command(59, {0x08, 0x3B, 0x01});
    for (size_t k = 0; k < 18; ++k)
        buttons[3 + 3 * k] = actions[k];
    putSum(buttons, 3, 57, 57);

    return {reset, dpi, light, polling, wakeup, buttons};
}

// The reports of one command on a link, from the report layouts.
std::vector<Bytes> reportsOn(const std::string& link, const Bytes& c) {
    const bool block = c[0] == 0x09;
    if (link == "4k" || link == "4kalt" || link == "wired") {
        std::vector<Bytes> out;
        if (!block) {
            Bytes r(65, 0);
            r[0] = 0x04;
            r[1] = uint8_t(c.size() + 5);
            std::copy(c.begin(), c.end(), r.begin() + 3);
            putSum(r, 0, c.size() + 3, c.size() + 3);
            out.push_back(r);
        } else {
            Bytes first(65, 0);
            first[0] = 0x04;
            first[1] = 0x40;
            std::copy(c.begin(), c.begin() + 59, first.begin() + 3);
            putSum(first, 0, 62, 62);
            Bytes second(65, 0);
            second[0] = 0x04;
            second[1] = 0x39;
            second[2] = 0x01;
            std::copy(c.begin() + 59, c.begin() + 111, second.begin() + 3);
            putSum(second, 0, 55, 55);
            out = {first, second};
        }
        if (link == "wired") {
            for (Bytes& r : out)
                r.resize(64);
        }
        return out;
    }
    if (link == "2g4") {
        if (!block) return {c};
        Bytes area(300, 0);
        std::copy(c.begin(), c.end(), area.begin());
        std::vector<Bytes> out;
        const uint8_t lengths[3] = {0x40, 0x40, 0x0C};
        for (size_t i = 0; i < 3; ++i) {
            Bytes r(64, 0);
            r[0] = 0x09;
            r[1] = lengths[i];
            r[2] = c[2];
            r[3] = uint8_t(i);
            const size_t from = 3 + 60 * i;
            const size_t count = i < 2 ? 60 : 8;
            std::copy(area.begin() + std::ptrdiff_t(from), area.begin() + std::ptrdiff_t(from + count),
                      r.begin() + 4);
            out.push_back(r);
        }
        return out;
    }
    // Bluetooth LE carries the command bytes, and never the polling rate.
    if (c[0] == 0x06) return {};
    return {c};
}

std::string expectedOutput(const std::string& link, const std::vector<Bytes>& commands) {
    std::string out;
    for (const Bytes& c : commands) {
        for (const Bytes& r : reportsOn(link, c))
            out += hexText(r) + "\n";
    }
    return out;
}

class Frames : public ::testing::TestWithParam<const char*> {};

TEST_P(Frames, FullApplyOfANewProfileMatchesTheLayouts) {
    CliFixture fixture;
    fixture.writeSettings(0, {namedProfile(u"New")});
    const std::string link = GetParam();
    const RunResult r = link == "4k" ? fixture.run({"frames"}) : fixture.run({"frames", "--link", link});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expectedOutput(link, newProfileCommands()));
}

INSTANTIATE_TEST_SUITE_P(EveryLink, Frames, ::testing::Values("4k", "4kalt", "wired", "2g4", "ble"));

// Button 3 plays a macro: a macro command follows the group commands, in two chunks on 4K.
class FramesWithMacro : public ::testing::Test {
  protected:
    void SetUp() override {
        ProfileRecord p = namedProfile(u"Macro");
        ButtonAssignment& b = p.buttons[2];
        b.function = 17;
        b.macroRepeatMode = 1;
        b.macroLoopCount = 0; // sent as 1
        b.macroEventCount = 3;
        b.macroEvents[0] = {0x04, 1, 10};  // down, 10 ms: 0x01 | 10
        b.macroEvents[1] = {0x04, 2, 1};   // up, raised to 2 ms: 0x81 | 2
        b.macroEvents[2] = {0x05, 1, 250}; // down 250 ms: 0x01 | 50, then 2 hundreds
        profile = p;
        fixture.writeSettings(0, {namedProfile(u"Other"), p});
    }

    std::vector<Bytes> expectedCommands() const {
        std::vector<Bytes> commands = newProfileCommands();
        Bytes& buttons = commands[5];
        buttons[3 + 3 * 2] = 0x12;
        buttons[4 + 3 * 2] = 0x00;
        buttons[5 + 3 * 2] = 0x03; // the button's own number
        putSum(buttons, 3, 57, 57);

        Bytes macro = command(111, {0x09, 0x6F, 0x03, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, //
                                    0x0B, 0x04, 0x83, 0x04, 0x33, 0x05, 0x02, 0x03});
        putSum(macro, 3, 109, 109);
        commands.push_back(macro);
        return commands;
    }

    CliFixture fixture;
    ProfileRecord profile{};
};

TEST_F(FramesWithMacro, MacroBlockIsChunkedPerLink) {
    for (const std::string link : {"4k", "2g4", "ble"}) {
        const RunResult r = fixture.run({"frames", "--profile", "MACRO", "--link", link});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expectedOutput(link, expectedCommands())) << link;
    }
}

TEST_F(FramesWithMacro, SinceSendsOnlyWhatChanged) {
    ProfileRecord before = profile;
    before.keyDebounce = 9;
    before.buttons[2].macroEvents[0].delay = 11;
    const std::string file = fixture.path("before.pro");
    writeBytes(file, &before, sizeof before);

    const RunResult r = fixture.run({"frames", "--profile", "Macro", "--since", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Bytes> all = expectedCommands();
    // The macro steps live in the button area too, so the button report goes along.
    EXPECT_EQ(r.out, expectedOutput("4k", {all[2], all[5], all[6]}));

    const std::string same = fixture.path("same.pro");
    writeBytes(same, &profile, sizeof profile);
    const RunResult none = fixture.run({"frames", "--profile", "Macro", "--since", same});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, "");
}

TEST(Frames, EncodesThePollingRateAsStoredWhateverTheLink) {
    CliFixture fixture;
    fixture.writeSettings(0, {namedProfile(u"Fast")}); // 8000 Hz, above the 2.4 GHz cap
    const RunResult r = fixture.run({"frames", "--link", "2g4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("\n06 09 01 40 bf 00 00 00 00\n"));
}

struct DecodeCase {
    std::vector<std::string> args;
    std::string firstLine;
};

TEST(Decode, TellsWhatAStatusReportMeansOnItsLink) {
    CliFixture fixture;
    const std::vector<DecodeCase> cases = {
        {{"03", "91", "40", "01", "37"}, "on battery, level 55%"},
        {{"--link", "2g4", "03 91 10 03 00"}, "DPI stage switched to 3"},
        {{"--link", "2g4", "0391204000"}, "polling rate index 6"},
        {{"03", "91", "50", "00", "00"}, "command acknowledged"},
        {{"--link", "ble", "91", "70", "50", "00"}, "lighting mode 5"},
        {{"--link", "2g4", "03", "91", "70", "08", "00"}, "ignored"},
        {{"03", "92", "40", "01", "37"}, "ignored"},
        {{"--link", "4kalt", "0x03", "0x91", "0x40", "0x02", "0x00"}, "battery fully charged"},
    };
    for (const DecodeCase& c : cases) {
        std::vector<std::string> args = {"decode"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = fixture.run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_FALSE(lines(r.out).empty());
        EXPECT_EQ(lines(r.out)[0], c.firstLine) << c.args.back();
    }
    const RunResult json = fixture.run({"decode", "--json", "03 91 40 01 37"});
    EXPECT_EQ(json.out, "{\"link\":\"4k\",\"kind\":\"battery\",\"description\":\"on battery, level 55%\","
                        "\"subType\":64,\"value\":14081,\"battery\":\"onBattery\",\"drivesLinkFlag\":true,"
                        "\"level\":55,\"savesProfile\":false}\n");
}

} // namespace
} // namespace velkaro::testing
