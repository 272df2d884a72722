// SPDX-License-Identifier: GPL-3.0-or-later
// The 2.4 GHz acknowledgement as the simulated receiver gives it: a set delay after the write that
// completed a command, or never. The sender's tries, block passes and pauses against it, through
// the real family and decoder, and one apply through the worker.
#include "common/eventually.h"
#include "protocol/protocol_fixtures.h"
#include "sim_device_side.h"

#include "protocol/config_commands.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using testing::kProgressLimit;

// The acknowledge flag right after each write, as the sender's pause begins.
class AckSpy final : public Clock {
  public:
    AckSpy(Clock& inner, const LinkState& links) : inner_(inner), links_(links) {}
    Milliseconds now() const override { return inner_.now(); }
    void pause(Milliseconds d) override {
        ackAtPause.push_back(links_.ackReceived.load());
        inner_.pause(d);
    }
    std::vector<int> ackAtPause;

  private:
    Clock& inner_;
    const LinkState& links_;
};

// A block report as the device's table lays it out: id 0x09, length, button, part, then data from
// the zero-filled command area.
Bytes blockReport(const CommandBuffer& c, int part) {
    const uint8_t lengths[3] = {0x40, 0x40, 0x0C};
    const size_t first[3] = {3, 63, 123};
    const size_t count[3] = {60, 60, 8};
    Bytes r(64, 0);
    r[0] = 0x09;
    r[1] = lengths[part];
    r[2] = c.bytes[2];
    r[3] = uint8_t(part);
    for (size_t i = 0; i < count[part]; ++i)
        r[4 + i] = first[part] + i < 111 ? c.bytes[first[part] + i] : 0;
    return r;
}

std::vector<Milliseconds> repeated(size_t times, Milliseconds each, Milliseconds last) {
    std::vector<Milliseconds> out(times, each);
    out.push_back(last);
    return out;
}

class TwoG4Acknowledgement : public ::testing::Test, protected testing::SimDeviceSide {
  protected:
    TwoG4Acknowledgement() : SimDeviceSide(StatusReading::Polled) {}

    void SetUp() override {
        hid.setPeriodicReports(false);
        hid.plug(FamilyId::Wireless2G4);
        families.openAll();
        hid.queueStatusToAll(0x40, 0x5001);
        clock.families = &families;
        clock.poll();
        ui.pump();
        ASSERT_EQ(links.online2G4.load(), 1);
        base.clearPauses();
        hid.clearReceivedReports();
    }
    void TearDown() override {
        worker.stop();
        clock.families = nullptr;
        families.stopAll();
    }

    std::vector<Bytes> featureReportsReceived() {
        std::vector<Bytes> out;
        for (const auto& r : hid.receivedReports()) {
            EXPECT_EQ(r.kind, SimReceivedReport::Kind::Feature);
            EXPECT_TRUE(r.accepted);
            out.push_back(r.bytes);
        }
        return out;
    }
};

TEST_F(TwoG4Acknowledgement, AnOrdinaryCommandIsTriedEvery500MsUntilAcknowledgedAtMostTenTimes) {
    const Bytes polling = {0x06, 0x09, 0x01, 0x08, 0xF7, 0x00, 0x00, 0x00, 0x00};
    CommandBuffer command;
    std::copy(polling.begin(), polling.end(), command.bytes.begin());
    command.length = polling.size();
    struct Case {
        std::optional<Milliseconds> delay;
        size_t tries;
    } cases[] = {
        {5ms, 1}, {500ms, 1}, {501ms, 2}, {1200ms, 3}, {4500ms, 9}, {4501ms, 10}, {std::nullopt, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay ? std::to_string(c.delay->count()) + " ms" : std::string("never"));
        hid.setAcknowledgeDelay(c.delay);
        // Let the acknowledgements of the case before come in and go.
        base.advance(10s);
        clock.poll();
        base.clearPauses();
        hid.clearReceivedReports();

        sender.sendCommand(command);
        EXPECT_EQ(featureReportsReceived(), std::vector<Bytes>(c.tries, polling));
        EXPECT_EQ(base.pauses(), repeated(c.tries, 500ms, 500ms));
        EXPECT_EQ(hid.mouse().settings().pollingCode, 0x08);
    }
}

TEST_F(TwoG4Acknowledgement, AMacroBlockIsRepeatedByWholePassesUntilAcknowledged) {
    ProfileRecord p = fx.store.currentCopy();
    testing::assignMacro(p, 5, {{0x04, 1, 10}, {0x04, 2, 250}, {0x05, 1, 30}, {0x05, 2, 2}}, 3);
    const CommandBuffer block = buildMacroCommand(p, 5);
    const std::vector<Bytes> pass = {blockReport(block, 0), blockReport(block, 1), blockReport(block, 2)};
    struct Case {
        const char* name;
        std::optional<Milliseconds> delay;
        size_t passes;
        std::vector<int> ackAtPause; // after each report, then before the last pause
    } cases[] = {
        {"at once", 5ms, 1, {0, 0, 0, 1}},
        {"as the pass ends", 1000ms, 1, {0, 0, 0, 1}},
        // Arrives after the first report of the second pass: that pass still goes out whole.
        {"in the middle of a pass", 1500ms, 2, {0, 0, 0, 0, 1, 1, 1}},
        {"never", std::nullopt, 10, std::vector<int>(31, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hid.setAcknowledgeDelay(c.delay);
        base.advance(60s);
        clock.poll();
        base.clearPauses();
        hid.clearReceivedReports();
        AckSpy spy(clock, links);
        CommandSender paced(links, spy);

        paced.sendCommand(block);
        std::vector<Bytes> want;
        for (size_t i = 0; i < c.passes; ++i)
            want.insert(want.end(), pass.begin(), pass.end());
        EXPECT_EQ(featureReportsReceived(), want);
        EXPECT_EQ(base.pauses(), repeated(3 * c.passes, 1000ms, 500ms));
        EXPECT_EQ(spy.ackAtPause, c.ackAtPause);
        EXPECT_EQ(hid.mouse().settings().macros[4].pairCount, block.bytes[8]);
    }
}

// The whole apply over a receiver whose mouse never answers: each command gets its ten tries, the
// mouse takes them all the same, and the apply ends, saves and counts the profile as sent.
TEST_F(TwoG4Acknowledgement, AnApplyWithoutAcknowledgementsSendsEachCommandTenTimesAndEnds) {
    fx.store.takeFullApplyPending();
    fx.store.setLastApplied(fx.store.currentCopy());
    hid.setAcknowledgeDelay(std::nullopt);
    fx.store.editCurrent([](ProfileRecord& r) {
        r.keyDebounce = 6;
        r.wakeup = 2;
    });
    const ProfileRecord edited = fx.store.currentCopy();
    ui.forwardApply = [this](uint32_t, uintptr_t w, intptr_t l) { worker.forwardApplyNow(w, l); };
    ASSERT_TRUE(worker.start());
    ui.postMessage(WM_APPLY_NOW);
    ui.pump();
    ASSERT_TRUE(worker.waitIdle(kProgressLimit));

    const Bytes wake = {0x07, 0x08, 0x02, 0xFD, 0x00, 0xFF, 0x00, 0x00};
    const std::vector<Bytes> got = featureReportsReceived();
    ASSERT_EQ(got.size(), 20u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(got[i][0], 0x05) << i;
        EXPECT_EQ(got[i], got[0]);
        EXPECT_EQ(got[10 + i], wake) << i;
    }
    std::vector<Milliseconds> pauses = repeated(10, 500ms, 500ms);
    const std::vector<Milliseconds> second = repeated(10, 500ms, 500ms);
    pauses.insert(pauses.end(), second.begin(), second.end());
    EXPECT_EQ(base.pauses(), pauses);
    EXPECT_EQ(hid.mouse().settings().keyDebounce, 6);
    EXPECT_EQ(hid.mouse().settings().wakeup, 2);
    EXPECT_EQ(worker.appliesRun(), 1u);
    EXPECT_EQ(fx.store.lastAppliedCopy().keyDebounce, edited.keyDebounce);
    EXPECT_EQ(fx.savedCurrent().wakeup, 2);
}

} // namespace
} // namespace velkaro
