// SPDX-License-Identifier: GPL-3.0-or-later
// The worker, the real reader threads and the decoders running at once, for ThreadSanitizer: the
// readers decode reports into the store while the worker applies from it and the window thread
// edits it and handles the timers.
#include "common/eventually.h"
#include "sim_device_side.h"

#include <gtest/gtest.h>

#include <thread>

namespace velkaro {
namespace {

using namespace std::chrono_literals;

using testing::eventually;

// The reader threads run, so the pauses do not poll: clock.families stays unset.
struct ThreadedDeviceSide : ::testing::Test, testing::SimDeviceSide {};

TEST_F(ThreadedDeviceSide, ReadersWorkerAndDecodersTogether) {
    ui.forwardApply = [&](uint32_t m, uintptr_t w, intptr_t l) { worker.post(m, w, l); };

    hid.plug(FamilyId::Wireless4K);
    hid.plug(FamilyId::Wireless2G4);
    ASSERT_TRUE(worker.start());
    families.openAll();
    ASSERT_TRUE(eventually([&] { return links.online4K.load() == 1 && links.online2G4.load() == 1; }));

    for (int i = 0; i < 40; ++i) {
        fx.store.editCurrent([i](ProfileRecord& p) { p.lightSpeed = i % 9; });
        ui.postMessage(WM_APPLY_NOW);
        if (i % 3 == 0) hid.pressDpiButton();
        if (i % 5 == 0) hid.setBattery(20 + i, i % 2 == 0);
        if (i % 7 == 0) hid.setLightingModeOnDevice(i % 8);
        ui.pump();
        timers.advance(20ms);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(eventually([&] {
        ui.pump();
        return worker.waitIdle(1ms) && fx.store.currentCopy().dpiStage == hid.mouse().settings().dpiStage;
    }));
    // A device change can cross an apply on its way in; a full apply settles both sides once every
    // report the mouse sent has been read and decoded (decoding follows the read within a poll).
    ASSERT_TRUE(eventually([&] { return hid.pendingStatusReports() == 0; }));
    std::this_thread::sleep_for(50ms);
    fx.store.setFullApplyPending();
    ui.postMessage(WM_APPLY_NOW);
    ui.pump();
    ASSERT_TRUE(worker.waitIdle(10s));
    worker.stop();
    families.stopAll();
    ui.pump();

    EXPECT_GE(worker.appliesRun(), 2u);
    EXPECT_EQ(hid.mouse().settings().lightSpeed, 39 % 9);
    EXPECT_EQ(fx.store.currentCopy().lightingMode, hid.mouse().settings().lightingMode);
}

} // namespace
} // namespace velkaro
