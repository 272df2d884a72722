// The post record under the page's name for it: posts from any thread reach the window in order,
// and a message that can no longer reach it goes to the plain-function dropped handler once.

#include "buttons/ui/hook_post_target.h"
#include "ui/resource_manager.h"
#include "ui/testing/ui_harness.h"
#include "ui/window_base.h"
#include "ui/window_constants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace velkaro::buttons_ui_test {
namespace {

namespace h = velkaro::ui::testing;

class ReceivingWindow : public ui::WindowBase {
  public:
    QString windowClassName() const override { return QStringLiteral("PostTestWnd"); }
    QString layoutFile() const override { return QStringLiteral("msg.xml"); }
    intptr_t HandleCustomMessage(uint32_t msg, uintptr_t w, intptr_t l, bool& handled) override {
        // Only messages from WM_USER up are kept, so what the window system sends while the window
        // is created or closed does not disturb the counts. handled stays false because the test
        // only observes.
        if (msg >= ui::WM_USER) received.push_back({msg, w, l});
        handled = false;
        return 0;
    }
    struct Message {
        uint32_t msg;
        uintptr_t w;
        intptr_t l;
    };
    std::vector<Message> received;
};

// The dropped handler is a plain function without a context, so its results live in globals, which
// SetUp resets for each test. The sum of the wParams shows which messages were dropped, where the
// count alone could hide one dropped twice and another lost.
std::atomic<int> droppedCount{0};
std::atomic<uintptr_t> droppedSum{0};
void countDropped(uint32_t, uintptr_t w, intptr_t) {
    ++droppedCount;
    droppedSum += w;
}

class HookPostTargetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h::application();
        previous_ = ui::ResourceManager::instance().resourcePath();
        ui::ResourceManager::instance().setResourcePath(QStringLiteral(VELKARO_SOURCE_DIR "/res/"));
        droppedCount = 0;
        droppedSum = 0;
        window_ = std::make_unique<ReceivingWindow>();
        ASSERT_TRUE(window_->create(nullptr, QString(), ui::WS_POPUP, 0, 0, 0, 300, 200))
            << window_->lastError().toStdString();
    }
    void TearDown() override {
        // The window goes first, and then the events are handled, so that anything still queued
        // for it is dealt with before the next test resets the counters.
        window_.reset();
        h::processEvents();
        ui::ResourceManager::instance().setResourcePath(previous_);
    }
    // Handles posted messages until n arrived, failing after a few seconds instead of hanging.
    void waitFor(size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (window_->received.size() < n && std::chrono::steady_clock::now() < deadline)
            h::processEvents();
        // The loop also ends at the deadline, so this check reports missing messages; it fails as
        // well when more than n have arrived.
        EXPECT_EQ(window_->received.size(), n);
    }
    std::unique_ptr<ReceivingWindow> window_;
    QString previous_;
};

TEST_F(HookPostTargetTest, PostsFromAnotherThreadArriveInOrder) {
    HookPostTarget target(*window_, &countDropped);
    const VelkaroPostTarget* record = target.record();
    ASSERT_NE(record, nullptr);
    std::thread library([record] {
        for (uintptr_t i = 0; i < 500; ++i)
            record->post(record->context, 1034, i, intptr_t(i % 2));
    });
    // No events are handled on this thread until the join returns, so a post that waited for its
    // message to be handled would hang here.
    library.join();
    waitFor(500);
    // The check in waitFor lets the test go on after a failure; this one stops it before the loop
    // indexes past the end.
    ASSERT_EQ(window_->received.size(), 500u);
    for (size_t i = 0; i < 500; ++i) {
        EXPECT_EQ(window_->received[i].msg, 1034u);
        ASSERT_EQ(window_->received[i].w, i);
        EXPECT_EQ(window_->received[i].l, intptr_t(i % 2));
    }
    EXPECT_EQ(droppedCount, 0);
}

TEST_F(HookPostTargetTest, AfterTheTargetGoesEveryPostIsDroppedOnce) {
    const VelkaroPostTarget* record = nullptr;
    {
        HookPostTarget target(*window_, &countDropped);
        record = target.record();
        EXPECT_EQ(record, target.target());
        record->post(record->context, 1555, 7, 0); // still queued when the target goes
    }
    // The record stays readable; what is posted through it now goes nowhere.
    record->post(record->context, 1555, 11, 0);
    h::processEvents();
    EXPECT_TRUE(window_->received.empty());
    EXPECT_EQ(droppedCount, 2);
    // 7 was queued before the target went and 11 was posted afterwards: 7 + 11 = 18, so each was
    // dropped exactly once.
    EXPECT_EQ(droppedSum, 18u);
}

TEST_F(HookPostTargetTest, AMessageStillQueuedWhenTheWindowGoesIsDropped) {
    HookPostTarget target(*window_, &countDropped);
    target.record()->post(target.record()->context, 1555, 5, 0);
    target.record()->post(target.record()->context, 1555, 6, 0);
    // Here the target outlives its window, the reverse of the test above: both messages are
    // queued, and nothing is handled before the window is gone.
    window_.reset();
    h::processEvents();
    EXPECT_EQ(droppedCount, 2);
    // 5 + 6 = 11: both queued messages reached the handler, one time each.
    EXPECT_EQ(droppedSum, 11u);
}

} // namespace
} // namespace velkaro::buttons_ui_test
