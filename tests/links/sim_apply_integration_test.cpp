// SPDX-License-Identifier: GPL-3.0-or-later
// The whole device side against the simulated receivers and mouse, one HID link at a time: start,
// recognition, a full apply, single edits, reports made on the mouse and silence.
#include "common/eventually.h"
#include "protocol/protocol_fixtures.h"
#include "sim_device_side.h"

#include "buttons/button_function_catalog.h"
#include "protocol/config_commands.h"
#include "protocol/link_table.h"

#include <gtest/gtest.h>

#include <thread>

namespace velkaro {
namespace {

using namespace std::chrono_literals;
using testing::kProgressLimit;

// Every setting the mouse holds, as the profile says it should be.
void expectMouseHolds(const ProfileRecord& p, const SimMouseSettings& s) {
    for (int i = 0; i < kDpiStages; ++i) {
        EXPECT_EQ(s.dpiValue[size_t(i)], std::max(p.dpiValue[i], 1)) << "stage " << i;
        EXPECT_EQ(s.dpiEnabled[size_t(i)], p.dpiStageEnabled[i] == 1) << "stage " << i;
        EXPECT_EQ(s.dpiColor[size_t(i)], (SimRgb{p.dpiColor[i].r, p.dpiColor[i].g, p.dpiColor[i].b}));
    }
    EXPECT_EQ(s.dpiStage, p.dpiStage);
    EXPECT_EQ(s.liftOffDistance, p.liftOffDistance);
    EXPECT_EQ(s.rippleControl, p.rippleControl);
    EXPECT_EQ(s.angleSnap, p.angleSnap);
    EXPECT_EQ(s.motionSync, p.motionSync);
    EXPECT_EQ(s.lightingMode, p.lightingMode);
    EXPECT_EQ(s.lightSpeed, p.lightSpeed);
    EXPECT_EQ(s.lightBrightness, (p.lightingMode == 1 || p.lightingMode == 9) ? p.lightBrightness : 8);
    EXPECT_EQ(s.lightColor, (SimRgb{p.lightColor.r, p.lightColor.g, p.lightColor.b}));
    EXPECT_EQ(s.sleepTimer, p.sleepTimer);
    EXPECT_EQ(s.lightOffTimer, p.lightOffTimer);
    EXPECT_EQ(s.keyDebounce, p.keyDebounce);
    EXPECT_EQ(s.pollingCode, pollingRateDeviceCode(p.pollingRate));
    EXPECT_EQ(s.wakeup, p.wakeup);
    for (int k = 0; k < kButtonCount; ++k) {
        EXPECT_EQ(s.buttons[size_t(k)], buttonWireBytes(p.buttons[k], k)) << "button " << k;
        if (p.buttons[k].function != kFunctionMacro) continue;
        const CommandBuffer m = buildMacroCommand(p, k + 1);
        const SimMacro& got = s.macros[size_t(k)];
        EXPECT_EQ(got.loopCount, m.bytes[7]);
        ASSERT_EQ(got.pairCount, m.bytes[8]);
        for (size_t i = 0; i < got.pairs.size(); ++i) {
            EXPECT_EQ(got.pairs[i][0], m.bytes[9 + 2 * i]);
            EXPECT_EQ(got.pairs[i][1], m.bytes[10 + 2 * i]);
        }
    }
}

class SimApplyTest : public ::testing::TestWithParam<FamilyId>, protected testing::SimDeviceSide {
  protected:
    SimApplyTest() : SimDeviceSide(StatusReading::Polled) {}

    LinkKind link() const { return linkOf(GetParam()); }
    std::atomic<int32_t>& online() { return *onlineFlagOf(links, link()); }
    const char* indicator() const { return indicatorOf(link()); }

    void SetUp() override {
        clock.families = &families;
        ui.forwardApply = [this](uint32_t, uintptr_t w, intptr_t l) { worker.forwardApplyNow(w, l); };
        ASSERT_TRUE(worker.start());
    }
    void TearDown() override {
        worker.stop();
        clock.families = nullptr;
        families.stopAll();
    }

    // Lets everything posted settle: the worker's applies, the readers' reports, the window's
    // share of both.
    void settle() {
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(worker.waitIdle(kProgressLimit));
            clock.poll();
            if (ui.pump() == 0 && worker.waitIdle(kProgressLimit)) return;
        }
        FAIL() << "did not settle";
    }

    void apply() {
        ui.postMessage(WM_APPLY_NOW);
        settle();
    }

    // The command codes the mouse took since the last call (block continuations left out).
    std::vector<uint8_t> takeReceivedCodes() {
        std::vector<uint8_t> codes;
        for (const auto& r : hid.receivedReports()) {
            if (!r.accepted) continue;
            if (r.kind == SimReceivedReport::Kind::Output) {
                if (r.bytes.size() > 3 && r.bytes[2] == 0) codes.push_back(r.bytes[3]);
            } else if (!r.bytes.empty()) {
                if (r.bytes[0] != 0x09 || (r.bytes.size() > 3 && r.bytes[3] == 0))
                    codes.push_back(r.bytes[0]);
            }
        }
        hid.clearReceivedReports();
        return codes;
    }
};

TEST_P(SimApplyTest, StartApplyEditsReportsAndSilence) {
    // Start: the families open and the first status report recognises the mouse.
    hid.plug(GetParam());
    families.openAll();
    settle();
    ASSERT_EQ(online().load(), 1);
    EXPECT_TRUE(ui.visible(indicator()));
    EXPECT_TRUE(timers.isArmed(silenceTimerOf(link())));

    // The first apply after start is a full one.
    ASSERT_TRUE(fx.store.fullApplyPending());
    apply();
    EXPECT_EQ(worker.appliesRun(), 1u);
    EXPECT_EQ(takeReceivedCodes(), (std::vector<uint8_t>{0x0C, 0x04, 0x05, 0x06, 0x07, 0x08}));
    EXPECT_EQ(hid.mouse().stats().fullApplyMarkers, 1);
    EXPECT_FALSE(ui.visible(kApplyRing));
    expectMouseHolds(fx.store.currentCopy(), hid.mouse().settings());

    // One slider, one button, one macro: each sends only its own commands.
    fx.store.editCurrent([](ProfileRecord& p) { p.lightSpeed = 2; });
    apply();
    EXPECT_EQ(takeReceivedCodes(), std::vector<uint8_t>{0x05});
    fx.store.editCurrent([](ProfileRecord& p) {
        p.buttons[6].function = kFunctionShortcut;
        p.buttons[6].shortcutModifiers = 0x01;
        p.buttons[6].shortcutKey = 0x06;
    });
    apply();
    EXPECT_EQ(takeReceivedCodes(), std::vector<uint8_t>{0x08});
    fx.store.editCurrent([](ProfileRecord& p) {
        testing::assignMacro(p, 5, {{0x04, 1, 10}, {0x04, 2, 250}, {0x05, 1, 30}, {0x05, 2, 2}}, 3);
    });
    apply();
    EXPECT_EQ(takeReceivedCodes(), (std::vector<uint8_t>{0x08, 0x09}));
    expectMouseHolds(fx.store.currentCopy(), hid.mouse().settings());
    ASSERT_FALSE(HasFailure());

    // Reports made on the mouse.
    const int stage = [&] {
        hid.pressDpiButton();
        return hid.mouse().settings().dpiStage;
    }();
    settle();
    EXPECT_EQ(fx.store.currentCopy().dpiStage, stage);
    EXPECT_EQ(ui.selected.back(), "ms_2_option_dpi_step_" + std::to_string(stage + 1));
    EXPECT_EQ(ui.messages.back(), uint32_t(WM_DPI_STAGE_SWITCHED));
    apply(); // the reported stage is not sent back
    EXPECT_TRUE(takeReceivedCodes().empty());

    const bool altLayout = GetParam() == FamilyId::Wireless4KAlt;
    hid.setPollingCodeOnDevice(0x04);
    hid.setLightingModeOnDevice(3);
    settle();
    if (altLayout) {
        // This layout does not report them; the next edits bring the mouse back in line.
        EXPECT_EQ(fx.store.currentCopy().pollingRate, 6);
        EXPECT_EQ(fx.store.currentCopy().lightingMode, 5);
        fx.store.editCurrent([](ProfileRecord& p) {
            p.pollingRate = 3;
            p.lightingMode = 3;
        });
        apply();
        EXPECT_EQ(takeReceivedCodes(), (std::vector<uint8_t>{0x05, 0x06}));
    } else {
        EXPECT_EQ(fx.store.currentCopy().pollingRate, 3);
        EXPECT_EQ(fx.store.currentCopy().lightingMode, 3);
        EXPECT_EQ(ui.selected.back(), "ms_2_btn_prate_4");
    }

    hid.setBattery(40, false);
    settle();
    EXPECT_EQ(ui.progress["ms_2_progress_power"], 40);
    EXPECT_EQ(ui.text["ms_2_label_power"], "40%");
    hid.setBattery(45, true);
    settle();
    EXPECT_EQ(ui.text["ms_2_label_power"], "charging_text");
    EXPECT_EQ(online().load(), 1) << "no cable: the receiver stays";
    ASSERT_TRUE(timers.isArmed(TIMER_CHARGE_ANIMATION));
    timers.advance(90ms);
    ui.pump();
    EXPECT_EQ(ui.progress["ms_2_progress_power"], 4);
    hid.setBattery(50, false);
    settle();
    EXPECT_FALSE(timers.isArmed(TIMER_CHARGE_ANIMATION));
    EXPECT_EQ(ui.text["ms_2_label_power"], "50%");

    // Silence: 6 s after the last report, or after the end of the last apply when that is later.
    hid.setPeriodicReports(false);
    settle();
    timers.advance(3000ms);
    fx.store.editCurrent([](ProfileRecord& p) { p.keyDebounce = 3; });
    apply();
    EXPECT_EQ(takeReceivedCodes(), std::vector<uint8_t>{0x05});
    timers.advance(5999ms);
    EXPECT_EQ(online().load(), 1);
    timers.advance(1ms);
    EXPECT_EQ(online().load(), 0);
    settle();
    EXPECT_FALSE(ui.visible(indicator()));
    EXPECT_EQ(ui.messages.back(), uint32_t(WM_LINK_STATE_CHANGED));

    // Offline: a request is dropped, and the edit is kept in the file.
    fx.store.editCurrent([](ProfileRecord& p) { p.sleepTimer = 12; });
    apply();
    EXPECT_EQ(worker.requestsDropped(), 1u);
    EXPECT_TRUE(takeReceivedCodes().empty());
    EXPECT_EQ(fx.savedCurrent().sleepTimer, 12);
    fx.store.editCurrent([](ProfileRecord& p) { p.sleepTimer = 10; });

    const ProfileRecord current = fx.store.currentCopy();
    expectMouseHolds(current, hid.mouse().settings());
    const ProfileRecord saved = fx.savedCurrent();
    EXPECT_EQ(saved.dpiStage, stage);
    EXPECT_EQ(saved.pollingRate, 3);
    EXPECT_EQ(saved.lightingMode, 3);
    EXPECT_EQ(saved.lightSpeed, 2);
}

INSTANTIATE_TEST_SUITE_P(Links, SimApplyTest,
                         ::testing::Values(FamilyId::Wireless2G4, FamilyId::Wireless4K,
                                           FamilyId::Wireless4KAlt),
                         [](const ::testing::TestParamInfo<FamilyId>& p) {
                             return std::string(simReceiverKindName(p.param));
                         });

} // namespace
} // namespace velkaro
