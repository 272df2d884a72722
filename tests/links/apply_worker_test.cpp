// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/eventually.h"
#include "protocol/protocol_fixtures.h"
#include "protocol/store_fixture.h"

#include "links/apply_worker.h"
#include "links/device_events.h"
#include "links/device_family.h"
#include "platform/window_messages.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "sim/simulated_hid.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"
#include "support/recording_ui_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace velkaro {
namespace {

using namespace std::chrono_literals;
using testing::kProgressLimit;

class CountingDevice final : public HidDevice {
  public:
    int write(const uint8_t* data, size_t length) override {
        std::lock_guard lock(mutex);
        codes.push_back(data[2] == 1 ? 0xFF : data[3]); // 0xFF: the second chunk of a block
        return int(length);
    }
    int read(uint8_t*, size_t) override { return 0; }
    int setNonblocking(bool) override { return 0; }
    int sendFeatureReport(const uint8_t*, size_t length) override { return int(length); }
    std::vector<uint8_t> written() {
        std::lock_guard lock(mutex);
        return codes;
    }
    std::mutex mutex;
    std::vector<uint8_t> codes;
};

// A clock whose first pause blocks until the test opens the gate, so a test can act while an
// apply is in the middle of its commands.
class GateClock final : public Clock {
  public:
    Milliseconds now() const override { return inner.now(); }
    void pause(Milliseconds d) override {
        inner.pause(d);
        std::unique_lock lock(mutex);
        if (!gated) return;
        waiting = true;
        changed.notify_all();
        changed.wait_for(lock, kProgressLimit, [this] { return !gated; });
    }
    bool waitUntilPaused() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kProgressLimit, [this] { return waiting; });
    }
    void open() {
        std::lock_guard lock(mutex);
        gated = false;
        changed.notify_all();
    }
    ManualClock inner;
    std::mutex mutex;
    std::condition_variable changed;
    bool gated = true;
    bool waiting = false;
};

struct WorkerFixture : ::testing::Test {
    testing::StoreFixture fx;
    LinkState links;
    RecordingUiSink ui;
    ManualClock clock;
    CommandSender sender{links, clock};
    std::shared_ptr<CountingDevice> device = std::make_shared<CountingDevice>();
    ApplyWorker worker{fx.store, sender, links, ui, clock};

    void SetUp() override {
        links.configHandle4K.store(device);
        ASSERT_TRUE(worker.start());
    }
};

TEST_F(WorkerFixture, TwoQuickRequestsGiveTwoApplies) {
    links.online4K = 1;
    worker.post(WM_APPLY_REQUEST);
    worker.post(WM_APPLY_REQUEST);
    ASSERT_TRUE(worker.waitIdle(kProgressLimit));
    EXPECT_EQ(worker.appliesRun(), 2u);
    // The first is the full apply of start-up; the second finds nothing new but still saves.
    EXPECT_EQ(device->written(), (std::vector<uint8_t>{0x0C, 0x04, 0x05, 0x06, 0x07, 0x08}));
    EXPECT_FALSE(fx.store.changedSinceSave());

    fx.store.editCurrent([](ProfileRecord& p) { p.lightSpeed = 2; });
    worker.post(WM_APPLY_REQUEST);
    ASSERT_TRUE(worker.waitIdle(kProgressLimit));
    EXPECT_EQ(device->written().back(), 0x05);
    EXPECT_EQ(worker.appliesRun(), 3u);
}

TEST_F(WorkerFixture, RequestWithoutAnOnlineLinkIsDroppedButTheEditIsSaved) {
    links.wiredState = 2; // removed: not online
    links.online2G4 = 2;  // only the value 1 counts
    fx.store.editCurrent([](ProfileRecord& p) { p.keyDebounce = 11; });
    worker.post(WM_APPLY_REQUEST);
    ASSERT_TRUE(worker.waitIdle(kProgressLimit));
    EXPECT_EQ(worker.appliesRun(), 0u);
    EXPECT_EQ(worker.requestsDropped(), 1u);
    EXPECT_TRUE(device->written().empty());
    EXPECT_TRUE(ui.batches().empty());
    EXPECT_FALSE(fx.store.changedSinceSave());
    EXPECT_EQ(fx.savedCurrent().keyDebounce, 11);
    // Not sent, so still pending for the mouse.
    EXPECT_EQ(fx.store.lastAppliedCopy().keyDebounce, 4);
}

TEST_F(WorkerFixture, OtherMessagesAreDropped) {
    links.online4K = 1;
    worker.post(WM_APPLY_NOW);
    worker.post(1553);
    ASSERT_TRUE(worker.waitIdle(kProgressLimit));
    EXPECT_EQ(worker.appliesRun(), 0u);
    EXPECT_TRUE(device->written().empty());
}

TEST_F(WorkerFixture, PostAfterStopIsRefused) {
    worker.stop();
    EXPECT_FALSE(worker.running());
    EXPECT_FALSE(worker.post(WM_APPLY_REQUEST));
    worker.stop(); // twice is harmless
    EXPECT_TRUE(worker.start());
    links.bleOnline = 1;
    EXPECT_TRUE(worker.post(WM_APPLY_REQUEST));
    ASSERT_TRUE(worker.waitIdle(kProgressLimit));
    EXPECT_EQ(worker.appliesRun(), 1u);
}

TEST(ApplyWorker, QuitFinishesTheApplyInProgress) {
    testing::StoreFixture fx;
    LinkState links;
    RecordingUiSink ui;
    GateClock clock;
    CommandSender sender{links, clock};
    auto device = std::make_shared<CountingDevice>();
    links.configHandle4K.store(device);
    links.online4K = 1;
    ApplyWorker worker{fx.store, sender, links, ui, clock};
    ASSERT_TRUE(worker.start());
    worker.post(WM_APPLY_REQUEST);
    ASSERT_TRUE(clock.waitUntilPaused());
    EXPECT_TRUE(worker.activity().inProgress());

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        worker.stop();
        stopped = true;
    });
    clock.open();
    stopper.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(worker.appliesRun(), 1u);
    EXPECT_EQ(device->written(), (std::vector<uint8_t>{0x0C, 0x04, 0x05, 0x06, 0x07, 0x08}));
    EXPECT_FALSE(worker.activity().inProgress());
    EXPECT_FALSE(fx.store.fullApplyPending());
    // The ring was shown and hidden, the silence timers restarted.
    const auto batches = ui.batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[2], std::vector<UiEffect>{UiEffect::hide("ms_2_apply_ring")});
}

TEST(ApplyWorker, SilenceTimerFiringDuringAnApplyKeepsTheLink) {
    testing::StoreFixture fx;
    LinkState links;
    RecordingUiSink ui;
    GateClock clock;
    CommandSender sender{links, clock};
    links.configHandle4K.store(std::make_shared<CountingDevice>());
    links.online4K = 1;
    ApplyWorker worker{fx.store, sender, links, ui, clock};
    SimulatedHid hid{clock.inner};
    StatusDecoder decoder{fx.store, links, ui};
    DeviceFamilies families{hid, links, ui, decoder};
    DeviceEvents* eventsPtr = nullptr;
    ManualTimerService timers{clock.inner, [&](int id) { eventsPtr->onTimer(id); }};
    DeviceEvents events{families, links, timers, ui, worker.activity()};
    eventsPtr = &events;

    // Armed before the apply's posted stop could be carried out.
    timers.setTimer(TIMER_LINK_4K_TIMEOUT, 6000);
    ASSERT_TRUE(worker.start());
    worker.post(WM_APPLY_REQUEST);
    ASSERT_TRUE(clock.waitUntilPaused());
    timers.advance(6000ms);
    EXPECT_EQ(links.online4K.load(), 1);
    EXPECT_FALSE(timers.isArmed(TIMER_LINK_4K_TIMEOUT));
    clock.open();
    ASSERT_TRUE(worker.waitIdle(kProgressLimit));
    worker.stop();
    EXPECT_EQ(links.online4K.load(), 1);
}

} // namespace
} // namespace velkaro
