// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol_fixtures.h"

#include "protocol/apply_plan.h"
#include "protocol/change_detection.h"
#include "protocol/config_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace velkaro {
namespace {

using testing::defaultProfile;

// Reduces a plan to its command codes, in sending order, so one comparison checks which commands
// are sent and in what sequence. The payload bytes are checked separately where they matter.
std::vector<uint8_t> codes(const std::vector<CommandBuffer>& plan) {
    std::vector<uint8_t> out;
    for (const auto& c : plan)
        out.push_back(c.code());
    return out;
}

// One edit to the base profile and the whole flag set it must produce. Because complete DirtyFlags
// values are compared, a group marked by mistake fails the row just as a missing one does.
struct Change {
    const char* what;
    std::function<void(ProfileRecord&)> edit;
    DirtyFlags expected;
};

// Starts from default flags, which are all clear, and lets the callback set the ones a row
// expects. The callback takes a reference, so its changes reach the returned value.
DirtyFlags flags(std::function<void(DirtyFlags&)> f) {
    DirtyFlags d;
    f(d);
    return d;
}

TEST(DetectChanges, EachFieldMarksItsGroupOnly) {
    const DirtyFlags none;
    const DirtyFlags polling = flags([](DirtyFlags& d) { d.pollingRate = true; });
    const DirtyFlags dpi = flags([](DirtyFlags& d) { d.dpiSensor = true; });
    const DirtyFlags light = flags([](DirtyFlags& d) { d.lighting = true; });
    const DirtyFlags buttons = flags([](DirtyFlags& d) { d.buttons = true; });
    const DirtyFlags wake = flags([](DirtyFlags& d) { d.wakeup = true; });
    // Takes the button number counted from 1, while the macro flags are indexed from 0: an edit to
    // buttons[17] is button 18 and sets macro[17].
    auto buttonsAndMacro = [](int j) {
        return flags([j](DirtyFlags& d) {
            d.buttons = true;
            d.macro[size_t(j - 1)] = true;
        });
    };
    // Each edit must write a value that differs from the default profile. In a row that expects no
    // flags, an edit equal to the default would pass without testing anything. Of the button
    // fields, the function and the macro's name, index and event count mark the button report
    // alone, while loop count, repeat mode, spare bytes and steps also mark that button's macro
    // block.
    const Change changes[] = {
        {"name", [](ProfileRecord& p) { p.name[0] = u'X'; }, none},
        {"reservedText1", [](ProfileRecord& p) { p.reservedText1[3] = u'X'; }, none},
        {"reserved2200", [](ProfileRecord& p) { p.reserved2200 = 1; }, none},
        {"reserved2216", [](ProfileRecord& p) { p.reserved2216[7] = 1; }, none},
        {"moveMode", [](ProfileRecord& p) { p.moveMode = 1; }, none},
        {"reserved2388", [](ProfileRecord& p) { p.reserved2388 = 9; }, none},
        {"reservedColor", [](ProfileRecord& p) { p.reservedColor[2].g = 1; }, none},
        {"pollingRate", [](ProfileRecord& p) { p.pollingRate = 2; }, polling},
        {"dpiStage", [](ProfileRecord& p) { p.dpiStage = 4; }, dpi},
        {"sensorReserved2224", [](ProfileRecord& p) { p.sensorReserved2224 = 1; }, dpi},
        {"sensorReserved2232", [](ProfileRecord& p) { p.sensorReserved2232 = 1; }, dpi},
        {"liftOffDistance", [](ProfileRecord& p) { p.liftOffDistance = 1; }, dpi},
        {"rippleControl", [](ProfileRecord& p) { p.rippleControl = 1; }, dpi},
        {"angleSnap", [](ProfileRecord& p) { p.angleSnap = 1; }, dpi},
        {"motionSync", [](ProfileRecord& p) { p.motionSync = 0; }, dpi},
        {"dpiValue[7]", [](ProfileRecord& p) { p.dpiValue[7] = 3; }, dpi},
        {"dpiValueAlt[0]", [](ProfileRecord& p) { p.dpiValueAlt[0] = 3; }, dpi},
        {"dpiStageEnabled[5]", [](ProfileRecord& p) { p.dpiStageEnabled[5] = 1; }, dpi},
        {"dpiColor[7] fourth byte", [](ProfileRecord& p) { p.dpiColor[7].zero = 1; }, dpi},
        {"lightingMode", [](ProfileRecord& p) { p.lightingMode = 1; }, light},
        {"lightReserved2384", [](ProfileRecord& p) { p.lightReserved2384 = 0; }, light},
        {"lightSpeed", [](ProfileRecord& p) { p.lightSpeed = 1; }, light},
        {"lightBrightness", [](ProfileRecord& p) { p.lightBrightness = 1; }, light},
        {"keyDebounce", [](ProfileRecord& p) { p.keyDebounce = 5; }, light},
        {"lightColor fourth byte", [](ProfileRecord& p) { p.lightColor.zero = 1; }, light},
        {"sleepTimer", [](ProfileRecord& p) { p.sleepTimer = 3; }, light},
        {"lightOffTimer", [](ProfileRecord& p) { p.lightOffTimer = 3; }, light},
        {"wakeup", [](ProfileRecord& p) { p.wakeup = 0; }, wake},
        {"function", [](ProfileRecord& p) { p.buttons[2].function = 7; }, buttons},
        {"macroName", [](ProfileRecord& p) { p.buttons[2].macroName[0] = u'M'; }, buttons},
        {"macroIndex", [](ProfileRecord& p) { p.buttons[2].macroIndex = 4; }, buttons},
        {"macroEventCount", [](ProfileRecord& p) { p.buttons[2].macroEventCount = 4; }, buttons},
        {"reservedTail last byte", [](ProfileRecord& p) { p.reservedTail[7631] = 1; }, buttons},
        {"macroLoopCount", [](ProfileRecord& p) { p.buttons[0].macroLoopCount = 2; }, buttonsAndMacro(1)},
        {"macroRepeatMode", [](ProfileRecord& p) { p.buttons[8].macroRepeatMode = 2; }, buttonsAndMacro(9)},
        {"macroSpareByte", [](ProfileRecord& p) { p.buttons[17].macroSpareByte = 2; }, buttonsAndMacro(18)},
        {"byte after macroSpareByte", [](ProfileRecord& p) { p.buttons[4].macroSpareTail[2] = 2; },
         buttonsAndMacro(5)},
        {"last macro step", [](ProfileRecord& p) { p.buttons[11].macroEvents[45].delay = 9; },
         buttonsAndMacro(12)},
    };
    const ProfileRecord base = defaultProfile();
    for (const auto& change : changes) {
        // A fresh copy for each row keeps earlier edits from adding their flags to later ones.
        ProfileRecord edited = base;
        change.edit(edited);
        EXPECT_EQ(detectChanges(edited, base, false), change.expected) << change.what;
        EXPECT_EQ(detectChanges(base, base, false), none);
    }
}

// Both arguments are the same profile, so a plain comparison would mark nothing; the last argument
// alone must turn every flag on.
TEST(DetectChanges, FullMarksEverythingWhateverDiffers) {
    const ProfileRecord p = defaultProfile();
    DirtyFlags all;
    all.setAll();
    EXPECT_EQ(detectChanges(p, p, true), all);
    EXPECT_TRUE(all.any());
    EXPECT_FALSE(DirtyFlags{}.any());
}

// The same profile is passed twice, so the full flag alone causes the commands. The reset 0x0C
// comes first, then the groups 0x04 to 0x08 in ascending order, then one 0x09 block for each
// button that plays a macro, in button order.
TEST(PlanApply, FullApplySendsResetThenEveryGroupThenEachMacroButton) {
    ProfileRecord p = defaultProfile();
    testing::assignMacro(p, 5, {{0x04, 1, 10}});
    testing::assignMacro(p, 12, {{0x05, 1, 10}});
    // A macro copy left on a button that no longer plays it is not sent.
    p.buttons[6].macroEventCount = 1;
    p.buttons[6].macroEvents[0] = {0x06, 1, 10};
    const auto plan = planApply(p, p, true);
    EXPECT_EQ(codes(plan), (std::vector<uint8_t>{0x0C, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x09}));
    // Six commands precede the macro blocks, so they sit at index 6 and 7. Byte 2 of a block holds
    // the button number counted from 1. The stale copy in buttons[6] would have shown up as a
    // third block, for button 7.
    EXPECT_EQ(plan[6].bytes[2], 5);
    EXPECT_EQ(plan[7].bytes[2], 12);
}

// Covers three outcomes: one flagged group gives one command, fields that no command carries give
// an empty plan, and two groups keep the ascending code order.
TEST(PlanApply, SingleEditsSendOnlyTheirCommand) {
    const ProfileRecord last = defaultProfile();
    ProfileRecord p = last;
    p.keyDebounce = 7;
    auto plan = planApply(p, last, false);
    // An ASSERT rather than an EXPECT, because the next check indexes plan[0] and must not run on
    // an empty plan.
    ASSERT_EQ(codes(plan), std::vector<uint8_t>{0x05});
    EXPECT_EQ(plan[0].bytes[10], 7);

    p = last;
    p.moveMode = 1;
    p.name[0] = u'Q';
    EXPECT_TRUE(planApply(p, last, false).empty());

    p = last;
    p.pollingRate = 1;
    p.wakeup = 0;
    EXPECT_EQ(codes(planApply(p, last, false)), (std::vector<uint8_t>{0x06, 0x07}));
}

// The function of button 1 changes while button 4 keeps its macro. The button report describes all
// buttons together, so the macro assignment has to be repeated in it even though the macro block
// itself is not due.
TEST(PlanApply, UnchangedMacroButtonIsListedButItsMacroIsNotResent) {
    ProfileRecord last = defaultProfile();
    testing::assignMacro(last, 4, {{0x04, 1, 10}});
    ProfileRecord p = last;
    p.buttons[0].function = 3;
    const auto plan = planApply(p, last, false);
    ASSERT_EQ(codes(plan), std::vector<uint8_t>{0x08});
    // Entries in the button report take three bytes each after a three-byte header, so button 4
    // starts at 3 + (4 - 1) * 3 = 12.
    EXPECT_EQ(plan[0].bytes[3 + 9], 0x12);
    EXPECT_EQ(plan[0].bytes[3 + 10], 0x00);
    EXPECT_EQ(plan[0].bytes[3 + 11], 0x04);

    // Changing the macro sends the button report and the block.
    p.buttons[3].macroEvents[0].delay = 20;
    // The profile still carries the function edit as well, and its step delay is now 20 against 10
    // in the last applied profile.
    EXPECT_EQ(codes(planApply(p, last, false)), (std::vector<uint8_t>{0x08, 0x09}));
}

} // namespace
} // namespace velkaro
