// SPDX-License-Identifier: GPL-3.0-or-later
// The silence timers after an apply, on real threads: the worker applies, a reader thread polls the
// simulated 4K receiver, and a window thread carries out what both post and moves the manual clock
// in small steps, so the worker's end of an apply and the window's arming of the restart fall in
// every order. The clock is the test's: six seconds of silence cost a few milliseconds.
#include "common/eventually.h"
#include "sim_device_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace velkaro {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_THREAD__)
constexpr int kRuns = 25;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kRuns = 25;
#else
constexpr int kRuns = 150;
#endif
#else
constexpr int kRuns = 150;
#endif

constexpr Milliseconds kSilence(kLinkSilenceMs);

// The other threads may be slow under a sanitizer: a longer deadline, a finer poll.
template <class F> bool eventuallyUnderLoad(F&& condition) {
    return testing::eventually(condition, std::chrono::seconds(20), std::chrono::microseconds(50));
}

// The window's timers, noting when it carried out the restart an apply posts at its end. Only that
// restart arms the 2.4 GHz timer here: no 2.4 GHz receiver is plugged in.
class RestartLog final : public TimerService {
  public:
    RestartLog(TimerService& inner, const Clock& clock) : inner_(inner), clock_(clock) {}
    void setTimer(int id, int intervalMs, bool periodic) override {
        if (id == TIMER_LINK_2G4_TIMEOUT) restartAt = clock_.now().count();
        inner_.setTimer(id, intervalMs, periodic);
    }
    void killTimer(int id) override { inner_.killTimer(id); }
    bool isArmed(int id) const override { return inner_.isArmed(id); }
    std::atomic<int64_t> restartAt{-1};

  private:
    TimerService& inner_;
    const Clock& clock_;
};

class SilenceThreaded : public ::testing::Test, protected testing::SimDeviceSide {
  protected:
    SilenceThreaded() : SimDeviceSide(StatusReading::Polled) {}

    // Clock readings around the last read that returned a report: it was read in between.
    struct ReportTime {
        Milliseconds before{-1};
        Milliseconds after{-1};
    };

    void SetUp() override {
        ui.forwardApply = [this](uint32_t, uintptr_t w, intptr_t l) { worker.forwardApplyNow(w, l); };
        ui.timers = &restarts_;
        clock.mover = &clockMover_;
        timers.setHandler([this](int id) {
            events.onTimer(id);
            if (id == TIMER_LINK_4K_TIMEOUT && links.online4K.load() == 0 && offlineAt_.load() < 0)
                offlineAt_ = base.now().count();
        });
        hid.plug(FamilyId::Wireless4K);
        families.openAll();
        ASSERT_TRUE(worker.start());

        reader_ = std::thread([this] {
            DeviceFamily& family = families.family(FamilyId::Wireless4K);
            while (!stop_.load()) {
                const Milliseconds before = base.now();
                const bool got = family.pollStatusSlot(0);
                const Milliseconds after = base.now();
                if (got) {
                    std::lock_guard lock(reportMutex_);
                    lastReport_ = {before, after};
                }
                lastPollAt_ = after.count();
                std::this_thread::sleep_for(20us);
            }
        });
        window_ = std::thread([this] {
            while (!stop_.load()) {
                ui.pump();
                // The mouse's reports are made when the receiver is read: the clock never runs
                // more than a fifth of a second ahead of the reader, as a real reader keeps up.
                if (base.now().count() < lastPollAt_.load() + 200) {
                    std::lock_guard lock(clockMover_);
                    timers.advance(Milliseconds(step_.load()));
                }
                std::this_thread::yield();
            }
            ui.pump();
        });
    }

    void TearDown() override {
        stop_ = true;
        if (window_.joinable()) window_.join();
        if (reader_.joinable()) reader_.join();
        worker.stop();
        families.stopAll();
    }

    ReportTime lastReport() {
        std::lock_guard lock(reportMutex_);
        return lastReport_;
    }

    // Reports flow again and the link is back online.
    bool online() {
        hid.setPeriodicReports(true);
        offlineAt_ = -1;
        const Milliseconds since = base.now();
        return eventuallyUnderLoad(
            [&] { return links.online4K.load() == 1 && lastReport().before >= since; });
    }

    void editSomething(int variant) {
        fx.store.editCurrent([variant](ProfileRecord& p) {
            if (variant % 3 >= 1) p.lightSpeed = (p.lightSpeed + 1) % 9;
            if (variant % 3 == 2) p.pollingRate = p.pollingRate == 3 ? 2 : 3;
        });
    }

    RestartLog restarts_{timers, base};
    std::mutex clockMover_; // the worker's pauses and the window's steps move the clock in turn
    std::atomic<bool> stop_{false};
    std::atomic<int> step_{1};
    std::atomic<int64_t> lastPollAt_{0};
    std::atomic<int64_t> offlineAt_{-1};
    std::mutex reportMutex_;
    ReportTime lastReport_;
    std::thread reader_;
    std::thread window_;
};

TEST_F(SilenceThreaded, ASilentMouseGoesOfflineSixSecondsAfterTheLaterOfItsLastReportAndTheApply) {
    std::mt19937 random(0x5113);
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(online());
        step_ = 1 + int(random() % 2);
        // The mouse falls silent as the apply's last command is out, or a moment after the apply.
        const bool silentAtTheEnd = random() % 2 == 0;
        worker.setProgress([this, silentAtTheEnd](const ApplyStep& s) {
            if (!s.command && silentAtTheEnd) hid.setPeriodicReports(false);
        });
        editSomething(run);
        const uint64_t applies = worker.appliesRun();
        ui.postMessage(WM_APPLY_NOW);
        ASSERT_TRUE(eventuallyUnderLoad([&] { return worker.appliesRun() == applies + 1; }));
        if (!silentAtTheEnd) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            hid.setPeriodicReports(false);
        }

        ASSERT_TRUE(eventuallyUnderLoad([&] { return offlineAt_.load() >= 0; })) << "the link stayed online";
        const Milliseconds offline(offlineAt_.load());
        const ReportTime report = lastReport();
        // The end of the apply: recorded by the worker, then carried out by the window, which can
        // lag while the worker is between the two.
        const std::optional<Milliseconds> end = worker.activity().endedAt();
        ASSERT_TRUE(end);
        // A worker held up between the two may even see the link go before the restart is armed.
        ASSERT_TRUE(eventuallyUnderLoad([&] { return restarts_.restartAt.load() >= end->count(); }));
        const Milliseconds restarted(restarts_.restartAt.load());
        // The window carries out a report's effects at most one step of its clock after the post.
        const Milliseconds earliest = std::max(report.before, *end) + kSilence;
        const Milliseconds latest = std::max(report.after + Milliseconds(step_.load()), restarted) + kSilence;
        const std::string times = "report read " + std::to_string(report.before.count()) + ".." +
                                  std::to_string(report.after.count()) + ", apply ended " +
                                  std::to_string(end->count()) + ", restarted " +
                                  std::to_string(restarted.count());
        EXPECT_GE(offline, earliest) << times;
        EXPECT_LE(offline, latest) << times;
        if (HasFailure()) return;
    }
}

TEST_F(SilenceThreaded, AMouseThatKeepsReportingStaysOnlineThroughApplies) {
    std::mt19937 random(0x5114);
    ASSERT_TRUE(online());
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        step_ = 1 + int(random() % 4);
        editSomething(run);
        const uint64_t applies = worker.appliesRun();
        ui.postMessage(WM_APPLY_NOW);
        ASSERT_TRUE(eventuallyUnderLoad([&] { return worker.appliesRun() == applies + 1; }));
        // Well past the silence period after the end, with the battery report every second.
        const Milliseconds until = base.now() + 2 * kSilence;
        ASSERT_TRUE(eventuallyUnderLoad([&] { return base.now() >= until; }));
        ASSERT_EQ(offlineAt_.load(), -1)
            << "offline at " << offlineAt_.load() << ", last report " << lastReport().after.count();
        ASSERT_EQ(links.online4K.load(), 1);
    }
}

} // namespace
} // namespace velkaro
