// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol_fixtures.h"
#include "store_fixture.h"

#include "platform/window_messages.h"
#include "protocol/apply_profile.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace velkaro {
namespace {

// One ordered log of what the user interface was told and what reached the receiver, so the test
// can see that the timers stop before the first write and restart after the last.
struct EventLog {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::vector<uint8_t>> writes;
    void add(std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    }
};

class LoggingSink final : public UiSink {
  public:
    explicit LoggingSink(EventLog& log) : log_(log) {}
    void postMessage(uint32_t message, uintptr_t, intptr_t) override {
        log_.add("message " + std::to_string(message));
    }
    void postEffects(std::vector<UiEffect> effects) override {
        for (const auto& e : effects) {
            switch (e.kind) {
            case UiEffect::Kind::StartTimer:
                log_.add("start " + std::to_string(e.value) + " " + std::to_string(e.interval));
                break;
            case UiEffect::Kind::StopTimer:
                log_.add("stop " + std::to_string(e.value));
                break;
            case UiEffect::Kind::ShowControl:
                log_.add("show " + e.control);
                break;
            case UiEffect::Kind::HideControl:
                log_.add("hide " + e.control);
                break;
            default:
                log_.add("other");
            }
        }
    }

  private:
    EventLog& log_;
};

class LoggingDevice final : public HidDevice {
  public:
    explicit LoggingDevice(EventLog& log) : log_(log) {}
    int write(const uint8_t* data, size_t length) override {
        {
            std::lock_guard lock(log_.mutex);
            // Byte 2 of a frame is 1 only for the second chunk of a macro block.
            log_.events.push_back(data[2] == 1 ? "write second chunk" : "write " + std::to_string(data[3]));
            log_.writes.emplace_back(data, data + length);
        }
        // The mouse answering while the apply goes on: called with each frame's command code.
        if (onWrite) onWrite(data[3]);
        return int(length);
    }
    std::function<void(uint8_t)> onWrite;
    int read(uint8_t*, size_t) override { return 0; }
    int setNonblocking(bool) override { return 0; }
    int sendFeatureReport(const uint8_t*, size_t length) override { return int(length); }

  private:
    EventLog& log_;
};

class ApplyProfileTest : public ::testing::Test {
  protected:
    testing::StoreFixture fx;
    EventLog log;
    LoggingSink ui{log};
    LinkState links;
    ManualClock clock;
    CommandSender sender{links, clock};

    std::shared_ptr<LoggingDevice> device = std::make_shared<LoggingDevice>(log);

    void SetUp() override {
        links.online4K = 1;
        links.configHandle4K.store(device);
    }
};

TEST_F(ApplyProfileTest, FullApplyInOrderWithTimersAroundTheWrites) {
    ASSERT_TRUE(fx.store.fullApplyPending());
    fx.store.editCurrent([](ProfileRecord& p) { testing::assignMacro(p, 6, {{0x04, 1, 10}}); });
    const ApplyResult r = applyProfile(fx.store, sender, ui);
    EXPECT_TRUE(r.full);
    EXPECT_EQ(r.commandsSent, 7u);
    EXPECT_TRUE(r.saved);
    const std::vector<std::string> want = {
        "stop 528",       "stop 532",       "stop 533",       "show ms_2_apply_ring",
        "write 12",       "write 4",        "write 5",        "write 6",
        "write 7",        "write 8",        "write 9",        "write second chunk",
        "start 528 6000", "start 532 6000", "start 533 6000", "hide ms_2_apply_ring"};
    EXPECT_EQ(log.events, want);
    EXPECT_FALSE(fx.store.fullApplyPending());
    EXPECT_TRUE(testing::sameRecord(fx.store.lastAppliedCopy(), fx.store.currentCopy()));
    // Nothing but the protocol's own pauses: 1.5 s per framed command, the block 2 x 0.2 + 1.5 s.
    EXPECT_EQ(clock.totalPaused(), Milliseconds(6 * 1500 + 1900));
}

TEST_F(ApplyProfileTest, NothingChangedStillSaves) {
    applyProfile(fx.store, sender, ui);
    log.events.clear();
    fx.store.editCurrent([](ProfileRecord& p) {
        p.moveMode = 1;
        p.name[0] = u'Z';
    });
    const ApplyResult r = applyProfile(fx.store, sender, ui);
    EXPECT_FALSE(r.full);
    EXPECT_EQ(r.commandsSent, 0u);
    EXPECT_FALSE(fx.store.changedSinceSave());
    EXPECT_EQ(fx.savedCurrent().name[0], u'Z');
    EXPECT_EQ(fx.store.lastAppliedCopy().moveMode, 1);
}

TEST_F(ApplyProfileTest, ProfileSwitchDuringAnApplyKeepsItsFullApply) {
    ApplyProgress progress = [&](const ApplyStep& step) {
        if (step.index == 1 && step.command) fx.store.setFullApplyPending();
    };
    applyProfile(fx.store, sender, ui, progress);
    EXPECT_TRUE(fx.store.fullApplyPending());
    log.events.clear();
    EXPECT_TRUE(applyProfile(fx.store, sender, ui).full);
}

TEST_F(ApplyProfileTest, EditDuringAnApplyIsNotMarkedSent) {
    applyProfile(fx.store, sender, ui);
    fx.store.editCurrent([](ProfileRecord& p) { p.keyDebounce = 6; });
    ApplyProgress progress = [&](const ApplyStep& step) {
        if (step.command) fx.store.editCurrent([](ProfileRecord& p) { p.dpiValue[3] = 77; });
    };
    applyProfile(fx.store, sender, ui, progress);
    EXPECT_EQ(fx.store.lastAppliedCopy().keyDebounce, 6);
    EXPECT_EQ(fx.store.lastAppliedCopy().dpiValue[3], 64);
    log.writes.clear();
    EXPECT_EQ(applyProfile(fx.store, sender, ui).commandsSent, 1u);
    ASSERT_EQ(log.writes.size(), 1u);
    EXPECT_EQ(log.writes[0][3], 0x04);
    EXPECT_EQ(log.writes[0][3 + 8 + 3], 76);
}

// The mouse reports a field while an apply runs. What it reports after that field's command went
// out is what it has: the next apply sends nothing for it. What it reports before is overwritten
// by the command: the next apply sends the reported value, which the profile now holds.
TEST_F(ApplyProfileTest, AReportDuringAnApplyIsNeitherSentTwiceNorLost) {
    using Edit = std::pair<int32_t ProfileRecord::*, int32_t>;
    struct Case {
        const char* what;
        std::vector<Edit> edits;           // make the plan: 04 DPI, 05 lighting, 06 polling, 07 wake-up
        uint8_t reportDuring;              // the command whose write the report follows
        const char* report;                // a 4K status report
        std::vector<uint8_t> nextCommands; // what the next apply sends
    };
    constexpr auto angleSnap = &ProfileRecord::angleSnap;   // DPI and sensor group
    constexpr auto lightSpeed = &ProfileRecord::lightSpeed; // lighting group
    constexpr auto polling = &ProfileRecord::pollingRate;
    constexpr auto wakeup = &ProfileRecord::wakeup;
    const Case cases[] = {
        {"DPI stage after its command", {{angleSnap, 1}, {lightSpeed, 2}}, 0x05, "03 91 10 03 00", {}},
        {"lighting after its command", {{lightSpeed, 2}, {wakeup, 0}}, 0x07, "03 91 70 04 00", {}},
        {"DPI stage, its group not sent", {{lightSpeed, 2}}, 0x05, "03 91 10 04 00", {}},
        {"polling rate before its command", {{angleSnap, 1}, {polling, 1}}, 0x04, "03 91 20 08 00", {0x06}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::StoreFixture store;
        StatusDecoder decoder(store.store, links, ui);
        applyProfile(store.store, sender, ui);
        store.store.editCurrent([&](ProfileRecord& p) {
            for (const auto& [field, value] : c.edits)
                p.*field = value;
        });
        const std::vector<uint8_t> bytes = testing::hex(c.report);
        device->onWrite = [&](uint8_t code) {
            if (code == c.reportDuring)
                decoder.onStatusWords(LinkKind::Wireless4K, uint16_t(bytes[1] | bytes[2] << 8),
                                      uint16_t(bytes[3] | bytes[4] << 8));
        };
        applyProfile(store.store, sender, ui);
        device->onWrite = nullptr;

        log.writes.clear();
        applyProfile(store.store, sender, ui);
        std::vector<uint8_t> sent;
        for (const auto& w : log.writes)
            sent.push_back(w[3]);
        EXPECT_EQ(sent, c.nextCommands);
        EXPECT_TRUE(testing::sameRecord(store.store.lastAppliedCopy(), store.store.currentCopy()));
    }
}

TEST_F(ApplyProfileTest, ProgressCountsEveryCommandThenTheEnd) {
    std::vector<std::pair<size_t, int>> seen;
    applyProfile(fx.store, sender, ui, [&](const ApplyStep& s) {
        seen.emplace_back(s.index, s.command ? int(s.command->code()) : -1);
        EXPECT_EQ(s.total, 6u);
    });
    const std::vector<std::pair<size_t, int>> want = {{0, 0x0C}, {1, 0x04}, {2, 0x05}, {3, 0x06},
                                                      {4, 0x07}, {5, 0x08}, {6, -1}};
    EXPECT_EQ(seen, want);
}

TEST(ApplyActivity, HoldsTheLinksWhileAnApplyRunsAndForTheRestOfThePeriodAfter) {
    ManualClock clock;
    ApplyActivity activity(clock);
    auto rest = [&] {
        const SilenceHold h = activity.silenceHold();
        return h.untilRestart ? Milliseconds(-1) : h.rest;
    };
    EXPECT_EQ(rest(), Milliseconds(0));
    EXPECT_FALSE(activity.endedAt());
    activity.begin();
    EXPECT_TRUE(activity.inProgress());
    EXPECT_EQ(rest(), Milliseconds(-1));
    clock.advance(Milliseconds(20000));
    EXPECT_EQ(rest(), Milliseconds(-1)) << "however long the apply takes";
    activity.finish();
    EXPECT_FALSE(activity.inProgress());
    EXPECT_EQ(activity.endedAt(), Milliseconds(20000));
    EXPECT_EQ(rest(), Milliseconds(6000));
    clock.advance(Milliseconds(5999));
    EXPECT_EQ(rest(), Milliseconds(1));
    clock.advance(Milliseconds(1));
    EXPECT_EQ(rest(), Milliseconds(0));
    // The next apply holds them again from its own end.
    activity.begin();
    clock.advance(Milliseconds(1500));
    activity.finish();
    clock.advance(Milliseconds(2000));
    EXPECT_EQ(rest(), Milliseconds(4000));
}

// The end of an apply is recorded before the restart of the silence timers is posted, so the
// window can never arm that restart before the end it belongs to.
TEST_F(ApplyProfileTest, TheEndIsRecordedBeforeTheRestartIsPosted) {
    ApplyActivity activity(clock);
    struct Probe final : UiSink {
        ApplyActivity* activity = nullptr;
        std::vector<std::string> seen;
        void postMessage(uint32_t, uintptr_t, intptr_t) override {}
        void postEffects(std::vector<UiEffect> effects) override {
            for (const auto& e : effects) {
                if (e.kind == UiEffect::Kind::StopTimer)
                    seen.push_back(std::string("stop, in progress ") +
                                   (activity->inProgress() ? "yes" : "no"));
                if (e.kind == UiEffect::Kind::StartTimer)
                    seen.push_back(std::string("start, ended ") + (activity->endedAt() ? "yes" : "no"));
            }
        }
    } probe;
    probe.activity = &activity;
    applyProfile(fx.store, sender, probe, {}, &activity);
    const std::vector<std::string> want = {"stop, in progress yes", "stop, in progress yes",
                                           "stop, in progress yes", "start, ended yes",
                                           "start, ended yes",      "start, ended yes"};
    EXPECT_EQ(probe.seen, want);
}

} // namespace
} // namespace velkaro
