// SPDX-License-Identifier: GPL-3.0-or-later
// Commands built from hostile profiles, their frames, and the simulated mouse fed with good,
// damaged and random frames.

#include "robustness_support.h"

#include "protocol/apply_plan.h"
#include "protocol/command_sender.h"
#include "protocol/config_commands.h"
#include "sim/simulated_mouse.h"

#include <climits>

namespace velkaro::robustness {
namespace {

// One command with the shape it must have. sumFirst and sumEnd go to commandSum as they stand, and
// sumEnd is also where the sum's high byte sits. A macro command has sumEnd 109, because its 50
// pairs fill bytes 9 to 108, so its sum is in bytes 109 and 110.
struct Built {
    const char* name;
    CommandBuffer command;
    size_t length;
    int sumFirst; // -1: no command checksum
    size_t sumEnd;
};

// Reset comes first, so a mouse fed the list in order is reset before the settings arrive. The
// macro entries share one name and do not record their button; a test that needs the button builds
// the command again.
std::vector<Built> everyCommand(const ProfileRecord& p) {
    std::vector<Built> out = {
        {"reset", buildResetCommand(), kResetLength, -1, 0},
        {"dpi", buildDpiSensorCommand(p), kDpiSensorLength, 3, 50},
        {"lighting", buildLightingCommand(p), kLightingLength, 3, 11},
        {"polling", buildPollingRateCommand(p), kPollingLength, -1, 0},
        {"wakeup", buildWakeupCommand(p), kWakeupLength, -1, 0},
        {"buttons", buildButtonCommand(p), kButtonsLength, 3, 57},
    };
    // buildMacroCommand counts buttons from 1, while the profile's buttons array counts from 0.
    for (int j = 1; j <= kButtonCount; ++j)
        out.push_back({"macro", buildMacroCommand(p, j), kMacroLength, 3, 109});
    return out;
}

// The pairs the steps of a button need, in order, up to the 50 the command holds.
int pairsThatFit(const ButtonAssignment& button) {
    // Works the pair count out from the profile alone, as a second opinion on byte 8 of the macro
    // command. It stops at the first step that does not fit and does not look for a shorter one
    // behind it: with 49 pairs used, a step with delay 128 ends the count at 49 even if a one-pair
    // step follows.
    int pairs = 0;
    // The claimed macroEventCount may be far above the steps the array holds, so the loop must run
    // on storedStepCount to stay inside macroEvents.
    for (int s = 0; s < storedStepCount(button); ++s) {
        const int need = button.macroEvents[s].delay <= 127 ? 1 : 2;
        if (pairs + need > kMaxMacroPairs) break;
        pairs += need;
    }
    return pairs;
}

TEST(CommandRobustness, CommandsOfHostileProfilesKeepTheirShape) {
    Random random(0xc0d01);
    for (int i = 0; i < 300; ++i) {
        const ProfileRecord p = hostileProfile(random);
        SCOPED_TRACE("profile " + std::to_string(i));
        for (const Built& b : everyCommand(p)) {
            SCOPED_TRACE(b.name);
            const auto& bytes = b.command.bytes;
            ASSERT_EQ(b.command.length, b.length);
            // The command states its own length in byte 1, so a builder that changes one without
            // the other fails here.
            EXPECT_EQ(bytes[1], b.length);
            for (size_t k = b.length; k < bytes.size(); ++k)
                ASSERT_EQ(bytes[k], 0) << "byte " << k << " past the command";
            // The guard must come before the cast: -1 as a size_t would be a huge start offset.
            if (b.sumFirst >= 0) {
                const uint16_t sum = commandSum(bytes.data(), size_t(b.sumFirst), b.sumEnd);
                // The sum is stored high byte first: 0x1234 gives 0x12 at sumEnd and 0x34 after
                // it.
                EXPECT_EQ(bytes[b.sumEnd], sum >> 8);
                EXPECT_EQ(bytes[b.sumEnd + 1], sum & 0xFF);
            }
        }
        for (int j = 1; j <= kButtonCount; ++j) {
            const CommandBuffer c = buildMacroCommand(p, j);
            const int pairs = c.bytes[8];
            // Stops the test here because a count above 50 would make the loop below start past
            // byte 108 and check nothing.
            ASSERT_LE(pairs, kMaxMacroPairs);
            EXPECT_EQ(pairs, pairsThatFit(p.buttons[j - 1])) << "button " << j;
            // Pairs start at byte 9 and take two bytes each, so 3 pairs end at byte 14 and bytes
            // 15 to 108 must be zero. The checksum from byte 109 on is left out.
            for (size_t k = size_t(9 + 2 * pairs); k < 109; ++k)
                ASSERT_EQ(c.bytes[k], 0) << "button " << j << " byte " << k << " past the pairs";
        }
    }
}

TEST(CommandRobustness, HugeStepCountsNeverOverrunTheMacroCommand) {
    struct Case {
        const char* name;
        uint16_t count;
        uint16_t delay;
        int pairs;
    };
    // A delay up to 127 costs one pair, so 128 is the smallest delay that costs two. 25 such steps
    // fill the 50 pairs exactly and the 26th is dropped. With short steps the 46 steps held run
    // out before the pairs do, whatever count is claimed.
    const Case cases[] = {
        {"46 short steps", 46, 10, 46},
        {"47 claimed, 46 held", 47, 10, 46},
        {"65535 claimed, short", 0xFFFF, 10, 46},
        {"65535 claimed, long", 0xFFFF, 1000, 50},
        {"25 long steps", 25, 128, 50},
        {"26 long steps", 26, 128, 50},
        {"one short after 24 long", 0xFFFF, 0, 0}, // filled below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileRecord p = newProfileRecord();
        // Index 4 is button 5, which is why the builder gets 5 below and the mouse's macros are
        // read at 4.
        ButtonAssignment& b = p.buttons[4];
        b.function = 17;
        b.macroEventCount = c.count;
        // Fills every step the array has, whatever the count claims, so the expected number does
        // not depend on leftover values.
        for (MacroEvent& e : b.macroEvents)
            e = {0x04, 1, c.delay};
        // A pairs value of 0 marks the mixed case, whose delays differ from step to step and
        // cannot come from the single delay in the table. There, 24 long steps use 48 pairs and
        // two short ones bring it to 50.
        int expectedPairs = c.pairs;
        if (c.pairs == 0) {
            // 24 two-pair steps, then short ones: the pairs end at exactly 50.
            for (int s = 0; s < kMaxMacroSteps; ++s)
                b.macroEvents[s].delay = s < 24 ? 500 : 3;
            expectedPairs = 50;
        }
        const CommandBuffer command = buildMacroCommand(p, 5);
        ASSERT_EQ(command.length, kMacroLength);
        EXPECT_EQ(command.bytes[8], expectedPairs);
        for (size_t k = kMacroLength; k < command.bytes.size(); ++k)
            ASSERT_EQ(command.bytes[k], 0);
        // The receiving side is checked too: the mouse must hold as many pairs as byte 8
        // announced, so builder and parser agree on the limit.
        SimulatedMouse mouse;
        ASSERT_TRUE(mouse.receiveCommand(command.bytes.data(), command.length));
        EXPECT_EQ(mouse.settings().macros[4].pairs.size(), size_t(expectedPairs));
    }
}

TEST(CommandRobustness, MacroCommandsForButtonsThatDoNotExistCarryNothing) {
    const ProfileRecord p = newProfileRecord();
    // INT_MIN is here because turning the button into an index by subtracting 1 would overflow, so
    // the range has to be checked before the subtraction.
    for (const int button : {INT_MIN, -1, 0, 19, 255, INT_MAX}) {
        const CommandBuffer c = buildMacroCommand(p, button);
        EXPECT_EQ(c.length, kMacroLength) << button;
        // Starts at 2 because bytes 0 and 1 still hold the code and the length. All the rest is
        // zero, the pair count and the checksum bytes included.
        for (size_t k = 2; k < c.bytes.size(); ++k)
            ASSERT_EQ(c.bytes[k], 0) << button;
    }
}

// Every command built from any profile is one the mouse takes, on every form of report.
TEST(CommandRobustness, TheMouseTakesEveryCommandBuiltFromAnyProfile) {
    Random random(0xc0d02);
    for (int i = 0; i < 120; ++i) {
        const ProfileRecord p = hostileProfile(random);
        SCOPED_TRACE("profile " + std::to_string(i));
        // Four mice get the same commands, each through one form of report. They live through the
        // whole list, so the final comparison covers the state left by all commands together.
        SimulatedMouse overBle, overFrames, overWire, overFeatures;
        for (const Built& b : everyCommand(p)) {
            SCOPED_TRACE(b.name);
            EXPECT_TRUE(overBle.receiveCommand(b.command.bytes.data(), b.command.length));
            const auto frames = framedReports(b.command);
            ASSERT_FALSE(frames.empty());
            // Each frame must be taken, the first chunk of a macro block too. The feature reports
            // below differ: they return true only for the report that completes the command.
            for (const auto& frame : frames) {
                ASSERT_EQ(frame.size(), kFramedWriteLength);
                EXPECT_TRUE(overFrames.receiveFramedReport(frame.data(), frame.size()));
            }
            // Wired reports have a length of their own but go through the same entry point as the
            // framed ones.
            for (const auto& frame : reportsForLink(LinkKind::Wired, b.command)) {
                ASSERT_EQ(frame.size(), kWiredWriteLength);
                EXPECT_TRUE(overWire.receiveFramedReport(frame.data(), frame.size()));
            }
            const auto features = featureReports(b.command);
            for (size_t k = 0; k < features.size(); ++k) {
                // An earlier true would mean the mouse acted on a command before all of it had
                // arrived.
                const bool last = k + 1 == features.size();
                EXPECT_EQ(overFeatures.receiveFeatureReport(features[k].data(), features[k].size()), last);
            }
        }
        // The mouse fed with plain commands is the reference, so a difference points at the
        // framing or at how the mouse puts the parts together.
        const SimMouseSettings s = overBle.settings();
        EXPECT_EQ(overFrames.settings(), s);
        EXPECT_EQ(overWire.settings(), s);
        EXPECT_EQ(overFeatures.settings(), s);
        EXPECT_EQ(overBle.stats().rejectedFrames, 0);

        EXPECT_EQ(s.pollingCode, pollingRateDeviceCode(p.pollingRate));
        // Only the low byte of the value travels, so a stored 300 would come back as 44. The
        // profile's value must be cut the same way before comparing.
        EXPECT_EQ(s.wakeup, int(uint8_t(p.wakeup)));
        EXPECT_EQ(s.keyDebounce, int(uint8_t(p.keyDebounce)));
        for (int j = 0; j < kButtonCount; ++j) {
            // The announced count and the pairs really held are kept apart in the mouse, so both
            // are compared.
            EXPECT_EQ(s.macros[j].pairCount, pairsThatFit(p.buttons[j]));
            EXPECT_EQ(s.macros[j].pairs.size(), size_t(pairsThatFit(p.buttons[j])));
        }
    }
}

TEST(CommandRobustness, AppliesBetweenHostileProfilesPlanCommandsTheMouseTakes) {
    Random random(0xc0d04);
    for (int i = 0; i < 80; ++i) {
        const ProfileRecord current = hostileProfile(random);
        // Half the pairs are two unrelated profiles. The others start as equal copies, so after
        // the few mutations below they differ little or not at all, which exercises plans with few
        // commands or none.
        ProfileRecord last = random.chance(50) ? hostileProfile(random) : current;
        // Mutates the record as raw bytes, so any field can end up out of its range.
        random.mutate(reinterpret_cast<uint8_t*>(&last), sizeof last, random.between(0, 4));
        SCOPED_TRACE("pair " + std::to_string(i));
        // Without a full apply, a profile compared with itself must give no commands at all.
        EXPECT_TRUE(planApply(current, current, false).empty());
        const bool full = random.chance(30);
        const auto plan = planApply(current, last, full);
        // A full apply must open with the reset, since a reset sent later would undo settings
        // written before it. The check for an empty plan comes first because front() on an empty
        // vector is undefined.
        if (full) {
            ASSERT_FALSE(plan.empty());
            EXPECT_EQ(plan.front().code(), kResetCode);
        }
        SimulatedMouse mouse;
        for (const CommandBuffer& c : plan) {
            // No planned command may be longer than a macro command.
            ASSERT_LE(c.length, kMacroLength);
            EXPECT_TRUE(mouse.receiveCommand(c.bytes.data(), c.length)) << "command " << int(c.code());
        }
    }
}

TEST(CommandRobustness, FramingHostileCommandBuffersStaysWithinTheFrames) {
    Random random(0xc0d03);
    // Values just below, on and just above several sizes, then SIZE_MAX, where any addition to an
    // unclamped length would wrap around.
    const std::vector<size_t> lengths = {0, 1, 2, 59, 60, 61, 110, 111, 112, 299, 300, 301, SIZE_MAX};
    for (int i = 0; i < 400; ++i) {
        CommandBuffer c;
        random.fill(c.bytes.data(), c.bytes.size());
        // A random first byte would be the block code only once in 256, too rarely to exercise the
        // two-frame path.
        if (random.chance(30)) c.bytes[0] = kMacroBlockCode;
        c.length = random.chance(50) ? random.pick(lengths) : random.between(0, 400);
        SCOPED_TRACE("length " + std::to_string(c.length));
        // The expected usable length. c.length itself stays unclamped, so the framing functions
        // have to limit it: SIZE_MAX must act like kCommandAreaSize.
        const size_t n = std::min(c.length, kCommandAreaSize);

        const auto framed = framedReports(c);
        // A macro block gives two frames whatever its length, even 0. Any other command gives one
        // frame or, when too long for it, none: it is neither cut nor split.
        if (c.code() == kMacroBlockCode) {
            EXPECT_EQ(framed.size(), 2u);
        } else {
            EXPECT_EQ(framed.size(), n <= kMaxFramedCommand ? 1u : 0u);
        }
        for (const auto& frame : framed) {
            ASSERT_EQ(frame.size(), kFramedWriteLength);
            // Byte 1 is the frame's length with its checksum, so a frame of length 10 has its sum
            // in bytes 8 and 9, taken over what comes before. The bound is asserted first because
            // the length is used as an index.
            const size_t frameLength = frame[1];
            ASSERT_LE(frameLength, kFramedWriteLength);
            const uint16_t sum = commandSum(frame.data(), 0, frameLength - 2);
            EXPECT_EQ(frame[frameLength - 2], sum >> 8);
            EXPECT_EQ(frame[frameLength - 1], sum & 0xFF);
        }
        for (const auto& report : featureReports(c))
            EXPECT_LE(report.size(), c.code() == kMacroBlockCode ? kFeatureBlockLength : n);
        // Over Bluetooth LE the command goes out as it is, so a report has exactly the usable
        // length, with no padding or frame around it.
        for (const auto& report : reportsForLink(LinkKind::BluetoothLE, c))
            EXPECT_EQ(report.size(), n);
    }
}

// Frames that are each valid, as an apply of a hostile profile writes them.
std::vector<std::vector<uint8_t>> validFrames(Random& random) {
    const ProfileRecord p = hostileProfile(random);
    std::vector<std::vector<uint8_t>> frames;
    for (const Built& b : everyCommand(p)) {
        // Keeps about one macro command in five. There is one per button, and their two frames
        // each would otherwise outnumber the rest.
        if (b.command.code() == kMacroBlockCode && !random.chance(20)) continue;
        // Both chunks of a block are added next to each other, or not at all. The test below
        // relies on this when it reaches for frames[k - 1] and frames[k + 1].
        for (auto& f : framedReports(b.command))
            frames.push_back(std::move(f));
    }
    return frames;
}

TEST(SimulatedMouseRobustness, AFramedReportWithAnyByteChangedIsRefusedAndChangesNothing) {
    Random random(0x51301);
    for (int i = 0; i < 60; ++i) {
        const auto frames = validFrames(random);
        for (size_t k = 0; k < frames.size(); ++k) {
            const auto& good = frames[k];
            // Byte 2 is the chunk's number, 0 or 1. A first chunk also needs the block code in
            // byte 3 to tell it from an ordinary command.
            const bool blockStart = good[2] == 0x00 && good[3] == kMacroBlockCode;
            const bool blockEnd = good[2] == 0x01;
            SimulatedMouse mouse;
            // The second chunk of a block needs its first.
            if (blockEnd) {
                ASSERT_TRUE(mouse.receiveFramedReport(frames[k - 1].data(), frames[k - 1].size()));
            }
            std::vector<uint8_t> bad = good;
            // Byte 1 is the frame length itself; a changed length is a frame of its own. Every other
            // byte counts, the zero padding after the checksum too.
            size_t at = random.between(0, good.size() - 2);
            // Skips byte 1 without favouring another: a draw of 0 stays 0, 1 becomes 2, and size -
            // 2 becomes the last byte.
            if (at >= 1) ++at;
            // The mask is never 0, so the byte really changes; an unchanged frame would be
            // accepted.
            bad[at] = uint8_t(bad[at] ^ uint8_t(random.between(1, 255)));
            // Taken after the first chunk was delivered, so the counters below move for the
            // damaged frame only.
            const SimMouseSettings before = mouse.settings();
            const SimMouseStats stats = mouse.stats();

            EXPECT_FALSE(mouse.receiveFramedReport(bad.data(), bad.size())) << "byte " << at;
            EXPECT_EQ(mouse.settings(), before);
            EXPECT_EQ(mouse.stats().rejectedFrames, stats.rejectedFrames + 1);
            EXPECT_EQ(mouse.stats().acceptedCommands, stats.acceptedCommands);
            if (blockStart) {
                // A refused first chunk starts no block: the good second chunk is refused too.
                EXPECT_FALSE(mouse.receiveFramedReport(frames[k + 1].data(), frames[k + 1].size()));
                EXPECT_EQ(mouse.settings(), before);
            }

            // The padding after the checksum is zero, or the frame is refused.
            const size_t frameLength = good[1];
            // A second chunk is left out because the new mouse below has no first chunk and would
            // refuse even the good frame. A frame that fills the report has no padding to damage.
            if (frameLength < good.size() && !blockEnd) {
                std::vector<uint8_t> padded = good;
                padded[random.between(frameLength, good.size() - 1)] ^= 0x5A;
                // The first mouse shows that the unchanged frame is accepted, so the refusal by
                // the second can only come from the padding byte.
                SimulatedMouse a, b;
                EXPECT_TRUE(a.receiveFramedReport(good.data(), good.size()));
                EXPECT_FALSE(b.receiveFramedReport(padded.data(), padded.size()));
                EXPECT_EQ(b.settings(), SimulatedMouse().settings());
            }
        }
    }
}

TEST(SimulatedMouseRobustness, FramedReportsOfAnyOtherLengthAreRefused) {
    Random random(0x51302);
    SimulatedMouse mouse;
    const SimMouseSettings before = mouse.settings();
    const auto frames = validFrames(random);
    for (const size_t length :
         {size_t(0), size_t(1), size_t(2), size_t(8), size_t(63), size_t(66), size_t(100)}) {
        for (const auto& good : frames) {
            std::vector<uint8_t> sized = good;
            // Cuts the frame or extends it with zeros, so the longer reports differ from a valid
            // one in length alone.
            sized.resize(length, 0);
            // An allocation of exactly that length, so a read past it is caught.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(length, 1)]);
            std::copy(sized.begin(), sized.end(), exact.get());
            EXPECT_FALSE(mouse.receiveFramedReport(length == 0 ? nullptr : exact.get(), length)) << length;
        }
    }
    // A valid length with no data: the pointer has to be checked before any byte is read.
    EXPECT_FALSE(mouse.receiveFramedReport(nullptr, kFramedWriteLength));
    EXPECT_EQ(mouse.settings(), before);
    // One mouse takes every report in this test, so a single acceptance anywhere shows up here.
    EXPECT_EQ(mouse.stats().acceptedCommands, 0);
}

TEST(SimulatedMouseRobustness, FeatureReportsWithAChangedByteAreRefused) {
    Random random(0x51303);
    for (int i = 0; i < 150; ++i) {
        const ProfileRecord p = hostileProfile(random);
        for (const Built& b : everyCommand(p)) {
            const auto reports = featureReports(b.command);
            const bool block = b.command.code() == kMacroBlockCode;
            SimulatedMouse mouse;
            const SimMouseSettings before = mouse.settings();
            // Only one report of a block is damaged and the others go out intact. The block as a
            // whole must still fail, whichever part was hit.
            const size_t part = block ? random.between(0, reports.size() - 1) : 0;
            // Any byte: the fixed bytes of commands without a checksum, the zeros after a command
            // checksum and after a block's data are all checked.
            const size_t at = random.between(0, reports[part].size() - 1);
            bool completed = false;
            for (size_t k = 0; k < reports.size(); ++k) {
                std::vector<uint8_t> r = reports[k];
                if (k == part) r[at] = uint8_t(r[at] ^ uint8_t(random.between(1, 255)));
                // The call stands left of the || so that every report is delivered; the other way
                // round, an early true would skip the rest.
                completed = mouse.receiveFeatureReport(r.data(), r.size()) || completed;
            }
            EXPECT_FALSE(completed) << b.name << " report " << part << " byte " << at;
            EXPECT_EQ(mouse.settings(), before) << b.name;
        }
    }
}

TEST(SimulatedMouseRobustness, RandomBytesOnEveryInputLeaveTheSettingsUnlessAccepted) {
    Random random(0x51304);
    SimulatedMouse mouse;
    for (int i = 0; i < 20000; ++i) {
        const size_t length = random.chance(30) ? random.between(0, 4) : random.between(0, 130);
        Bytes r = random.bytes(length);
        // Only 7 of 256 random first bytes would be one of these, about 3 in 100, so half the
        // inputs get one on purpose to go deeper than the first check.
        if (length > 0 && random.chance(50))
            r[0] = random.pick<uint8_t>({0x04, 0x09, 0x05, 0x0C, 0x06, 0x07, 0x08});
        // Byte 1 is where commands and frames state their length. It is made to match or to be a
        // small, mostly wrong value, so that both outcomes of a length check are reached.
        if (length > 1 && random.chance(50))
            r[1] = uint8_t(random.chance(50) ? length : random.between(0, 0x40));
        if (length > 3 && random.chance(30)) r[3] = uint8_t(random.between(0, 3));
        std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(length, 1)]);
        std::copy(r.begin(), r.end(), exact.get());
        const uint8_t* data = length == 0 ? nullptr : exact.get();

        // Taken anew each round, because one mouse lives through all inputs and an accepted one
        // may change it.
        const SimMouseSettings before = mouse.settings();
        bool accepted = false;
        switch (random.between(0, 2)) {
        case 0:
            accepted = mouse.receiveFramedReport(data, length);
            break;
        case 1:
            accepted = mouse.receiveFeatureReport(data, length);
            break;
        default:
            accepted = mouse.receiveCommand(data, length);
            break;
        }
        // Accepted inputs are not compared: a first chunk of a block, for instance, returns true
        // without completing a command.
        if (!accepted) {
            ASSERT_EQ(mouse.settings(), before) << "input " << i;
        }
    }
    // Whatever settings the accepted inputs left behind must still be printable.
    EXPECT_FALSE(mouse.settingsJson().empty());
}

} // namespace
} // namespace velkaro::robustness
