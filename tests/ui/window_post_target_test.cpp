// SPDX-License-Identifier: GPL-3.0-or-later
// The post record of a window: posts from any thread arrive in order while the window exists, and
// are dropped, each exactly once, once it is destroyed, detached or gone.

#include "ui/window_constants.h"
#include "ui/window_post_target.h"
#include "ui_fixture.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace velkaro::ui::test {
namespace {

namespace h = velkaro::ui::testing;

const std::string kLayout = R"(<Window size="100,60"><VerticalLayout name="root"/></Window>)";

struct DroppedLog {
    std::mutex mutex;
    std::vector<uintptr_t> wParams;
    void add(uintptr_t w) {
        std::lock_guard lock(mutex);
        wParams.push_back(w);
    }
    std::vector<uintptr_t> copy() {
        std::lock_guard lock(mutex);
        return wParams;
    }
};

class PostTargetTest : public WindowTest {
  protected:
    std::vector<uintptr_t> delivered(uint32_t msg) const {
        std::vector<uintptr_t> out;
        for (const auto& m : window_->messages)
            if (m.msg == msg) out.push_back(m.w);
        return out;
    }
    static void post(const VelkaroPostTarget* t, uintptr_t w) { t->post(t->context, 1555, w, 0); }
    DroppedLog dropped_;
    WindowPostTarget::Dropped logDropped() {
        return [this](uint32_t, uintptr_t w, intptr_t) { dropped_.add(w); };
    }
};

TEST_F(PostTargetTest, PostsFromAnotherThreadArriveInOrder) {
    auto& w = open(kLayout);
    WindowPostTarget target(w, logDropped());
    const VelkaroPostTarget* record = target.target();
    auto poster = std::async(std::launch::async, [record] {
        for (uintptr_t i = 1; i <= 200; ++i)
            post(record, i);
    });
    ASSERT_EQ(poster.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "watchdog";
    h::processEvents();
    std::vector<uintptr_t> expected;
    for (uintptr_t i = 1; i <= 200; ++i)
        expected.push_back(i);
    EXPECT_EQ(delivered(1555), expected);
    EXPECT_TRUE(dropped_.copy().empty());
}

// The input hook stamps each event with its own time; the window reads it while it handles the
// message, and only then.
TEST_F(PostTargetTest, ATimedPostCarriesItsEventTimeToTheHandler) {
    auto& w = open(kLayout);
    WindowPostTarget target(w, logDropped());
    const VelkaroPostTarget* record = target.target();
    ASSERT_NE(record->postTimed, nullptr);
    auto poster = std::async(std::launch::async, [record] {
        record->postTimed(record->context, 1034, 0x41, 0, 5000);
        record->post(record->context, 1034, 0x41, 1);
        record->postTimed(record->context, 1034, 0x42, 0, 0xFFFFFFFFu);
    });
    ASSERT_EQ(poster.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "watchdog";
    h::processEvents();
    std::vector<std::optional<uint32_t>> times;
    for (const auto& m : window_->messages)
        if (m.msg == 1034) times.push_back(m.eventTime);
    EXPECT_EQ(times, (std::vector<std::optional<uint32_t>>{5000u, std::nullopt, 0xFFFFFFFFu}));
    EXPECT_EQ(w.messageEventTime(), std::nullopt) << "outside a handler there is none";
}

TEST_F(PostTargetTest, AfterTheWindowIsDestroyedPostsAreDroppedOnce) {
    auto& w = open(kLayout);
    WindowPostTarget target(w, logDropped());
    post(target.target(), 1); // queued while the window exists...
    w.destroyWindow();        // ...and the window goes before it is handled
    post(target.target(), 2);
    h::processEvents();
    EXPECT_TRUE(delivered(1555).empty());
    EXPECT_EQ(dropped_.copy(), (std::vector<uintptr_t>{1, 2}));
}

TEST_F(PostTargetTest, AfterDetachOrTheObjectsEndThePostsAreDropped) {
    auto& w = open(kLayout);
    const VelkaroPostTarget* record = nullptr;
    {
        WindowPostTarget target(w, logDropped());
        record = target.target();
        post(record, 1);
        target.detach();
        EXPECT_FALSE(target.attached());
        post(record, 2);
    }
    h::processEvents();
    EXPECT_TRUE(delivered(1555).empty());
    // The record outlives the target: a library holding it posts into nothing.
    post(record, 3);
    window_.reset();
    post(record, 4);
    h::processEvents();
    // 1 was queued and is dropped when it comes up, the others at once.
    std::vector<uintptr_t> dropped = dropped_.copy();
    std::sort(dropped.begin(), dropped.end());
    EXPECT_EQ(dropped, (std::vector<uintptr_t>{1, 2, 3, 4}));
}

TEST_F(PostTargetTest, MessagesQueuedWhenTheWindowObjectGoesAreDroppedToo) {
    auto& w = open(kLayout);
    auto target = std::make_unique<WindowPostTarget>(w, logDropped());
    post(target->target(), 7);
    target.reset();
    window_.reset();
    h::processEvents();
    EXPECT_EQ(dropped_.copy(), (std::vector<uintptr_t>{7}));
}

} // namespace
} // namespace velkaro::ui::test
