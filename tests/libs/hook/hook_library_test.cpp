// SPDX-License-Identifier: GPL-3.0-or-later
// libHook.so as the program loads it: by path, through the hook entry table, posting to a record
// of ours. Input comes from xdotool on a private Xvfb; every wait is bounded, and "nothing was
// posted" is checked behind a later key whose posts must then be the only ones.

#include "common/x_test_server.h"
#include "platform/hook_entry_table.h"
#include "platform/run_time_library.h"
#include "platform/window_messages.h"
#include "platform/xkb_keyboard_layout.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

using namespace velkaro;
using namespace velkaro::testing;

namespace {

// The hook library's threads in this process (it names its thread), so that threads of anything
// else the test process runs meanwhile do not count.
size_t threadCount() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "velkaro-hook") ++n;
    }
    return n;
}

struct Post {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::optional<uint32_t> eventTime; // set when it came through postTimed

    friend bool operator==(const Post&, const Post&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Post& p) {
        return out << "(" << p.message << ", " << p.wParam << ", " << p.lParam << ")";
    }
};

// What a post must carry. The Windows mouse messages of the three main buttons leave lParam free.
struct Expected {
    enum class L { Zero, NonZero, Any, Exactly };
    uintptr_t wParam = 0;
    L lParam = L::Any;
    intptr_t value = 0;

    bool matches(const Post& p) const {
        if (p.message != WM_HOOK_INPUT || p.wParam != wParam) return false;
        switch (lParam) {
        case L::Zero:
            return p.lParam == 0;
        case L::NonZero:
            return p.lParam != 0;
        case L::Exactly:
            return p.lParam == value;
        case L::Any:
            break;
        }
        return true;
    }
};

Expected keyDown(uintptr_t vk) {
    return {vk, Expected::L::Zero};
}
Expected keyUp(uintptr_t vk) {
    return {vk, Expected::L::NonZero};
}
Expected button(uintptr_t message) {
    return {message, Expected::L::Any};
}
Expected sideButton(uintptr_t message, intptr_t number) {
    return {message, Expected::L::Exactly, number};
}

std::string describe(const std::vector<Post>& posts) {
    std::ostringstream out;
    for (const Post& p : posts)
        out << p << " ";
    return out.str();
}

::testing::AssertionResult postsAre(const std::vector<Post>& posts, const std::vector<Expected>& expected) {
    bool same = posts.size() == expected.size();
    for (size_t i = 0; same && i < posts.size(); ++i)
        same = expected[i].matches(posts[i]);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "posts: " << describe(posts) << "(" << posts.size() << ", expected " << expected.size() << ")";
}

// The window the library posts to: it keeps every post, from whichever thread it comes.
class Recorder {
  public:
    VelkaroPostTarget target() { return {&Recorder::post, this}; }
    // A program that takes event times.
    VelkaroPostTarget timedTarget() { return {&Recorder::post, this, &Recorder::postTimed}; }

    // Waits, at most a few seconds, until `done` holds for the posts so far.
    bool waitUntil(const std::function<bool(const std::vector<Post>&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done(posts_); });
    }
    bool waitForCount(size_t n) {
        return waitUntil([n](const std::vector<Post>& p) { return p.size() >= n; });
    }
    bool waitFor(const Expected& last) {
        return waitUntil([&](const std::vector<Post>& p) { return !p.empty() && last.matches(p.back()); });
    }
    std::vector<Post> posts() {
        std::lock_guard lock(mutex_);
        return posts_;
    }

  private:
    static void post(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        auto* self = static_cast<Recorder*>(context);
        {
            std::lock_guard lock(self->mutex_);
            self->posts_.push_back({message, wParam, lParam});
        }
        self->changed_.notify_all();
    }
    static void postTimed(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam,
                          uint32_t eventTime) {
        auto* self = static_cast<Recorder*>(context);
        {
            std::lock_guard lock(self->mutex_);
            self->posts_.push_back({message, wParam, lParam, eventTime});
        }
        self->changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Post> posts_;
};

constexpr uintptr_t kVirtualKeyA = 0x41;
constexpr uintptr_t kVirtualKeyB = 0x42;
constexpr uintptr_t kVirtualKeyQ = 0x51;

class HookLibrary : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new XTestServer;
        if (XTestServer::installed()) server_->start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (!XTestServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        ASSERT_FALSE(findProgram("xdotool").empty()) << "xdotool is not installed";
        display_.emplace("DISPLAY", server_->display());
        // The server's own layout (Xvfb: US) unless a test sets one.
        layoutSetting_.emplace("VELKARO_KEYBOARD_LAYOUT", std::nullopt);
        ASSERT_TRUE(library_.load(test_paths::hookLibrary())) << library_.error();
        hook_ = resolveHookEntries(library_);
        ASSERT_NE(hook_.installmousehook, nullptr);
        ASSERT_NE(hook_.removemousehook, nullptr);
        ASSERT_NE(hook_.enablemousehook, nullptr);
        ASSERT_NE(hook_.installhook, nullptr);
        ASSERT_NE(hook_.removehook, nullptr);
        ASSERT_NE(hook_.enablehook, nullptr);
        ASSERT_NE(hook_.mousewheelenable, nullptr);
    }

    // As the recorder stops.
    void TearDown() override {
        hook_.removeHook();
        hook_.enableMouseHook(false);
        hook_.enableHook(false);
    }

    // installhook and enablehook(1), as the recorder, the key capture and the shortcut dialog start;
    // then, with `mouseButtons`, enablemousehook(1), as the recorder does once the pointer has left
    // its button.
    void start(Recorder& recorder, bool mouseButtons = true) {
        target_ = recorder.target();
        hook_.installHook(&target_);
        hook_.enableHook(true);
        if (mouseButtons) hook_.enableMouseHook(true);
    }

    // Presses B and waits for its release: everything the hook did with the input before it has
    // been posted by then.
    static void pressSentinel(Recorder& recorder) {
        ASSERT_TRUE(xdotool({"key", "b"}));
        ASSERT_TRUE(recorder.waitFor(keyUp(kVirtualKeyB))) << describe(recorder.posts());
    }

    static inline XTestServer* server_ = nullptr;
    std::optional<ScopedEnvironment> display_;
    std::optional<ScopedEnvironment> layoutSetting_;
    RunTimeLibrary library_;
    HookEntryTable hook_;
    // Members, so that they outlive the hook, which TearDown removes.
    Recorder recorder_;
    Recorder other_;
    VelkaroPostTarget target_{};
};

TEST_F(HookLibrary, PostsKeysAndButtonsInOrder) {
    start(recorder_);
    for (const char* step : {"a", "1", "3", "2", "9", "8"}) {
        const std::string s = step;
        ASSERT_TRUE(s == "a" ? xdotool({"key", s}) : xdotool({"click", s})) << step;
    }
    ASSERT_TRUE(recorder_.waitForCount(12)) << describe(recorder_.posts());
    EXPECT_TRUE(postsAre(recorder_.posts(), {
                                                keyDown(kVirtualKeyA),
                                                keyUp(kVirtualKeyA),
                                                button(513),
                                                button(514),
                                                button(516),
                                                button(517),
                                                button(519),
                                                button(520),
                                                sideButton(523, 1), // X button 9: forward
                                                sideButton(524, 1),
                                                sideButton(523, 2), // X button 8: back
                                                sideButton(524, 2),
                                            }));
}

// Only a recording turns the mouse buttons on: a click that ends a key capture or presses the
// shortcut dialog's OK button must not reach them as a key.
TEST_F(HookLibrary, MouseButtonsWaitForEnableMouseHook) {
    start(recorder_, false);
    for (const char* b : {"1", "3", "9"})
        ASSERT_TRUE(xdotool({"click", b}));
    pressSentinel(recorder_);
    EXPECT_TRUE(postsAre(recorder_.posts(), {keyDown(kVirtualKeyB), keyUp(kVirtualKeyB)}));
}

TEST_F(HookLibrary, TheWheelIsNeverPosted) {
    start(recorder_);
    for (bool wheelOn : {false, true}) {
        hook_.mouseWheelEnable(wheelOn);
        for (const char* wheel : {"4", "5", "6", "7"})
            ASSERT_TRUE(xdotool({"click", wheel}));
    }
    pressSentinel(recorder_);
    EXPECT_TRUE(postsAre(recorder_.posts(), {keyDown(kVirtualKeyB), keyUp(kVirtualKeyB)}));
}

TEST_F(HookLibrary, EnableHookZeroSilencesKeysAndButtons) {
    start(recorder_);
    hook_.enableHook(false);
    ASSERT_TRUE(xdotool({"key", "a"}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(xdotool({"click", "9"}));
    hook_.enableHook(true);
    pressSentinel(recorder_);
    EXPECT_TRUE(postsAre(recorder_.posts(), {keyDown(kVirtualKeyB), keyUp(kVirtualKeyB)}));
}

TEST_F(HookLibrary, EnableMouseHookZeroSilencesButtonsOnly) {
    start(recorder_);
    hook_.enableMouseHook(false);
    for (const char* b : {"1", "2", "3", "8", "9"})
        ASSERT_TRUE(xdotool({"click", b}));
    ASSERT_TRUE(xdotool({"key", "a"}));
    pressSentinel(recorder_);
    EXPECT_TRUE(postsAre(recorder_.posts(), {keyDown(kVirtualKeyA), keyUp(kVirtualKeyA),
                                             keyDown(kVirtualKeyB), keyUp(kVirtualKeyB)}));

    hook_.enableMouseHook(true);
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(recorder_.waitForCount(6)) << describe(recorder_.posts());
    const std::vector<Post> posts = recorder_.posts();
    EXPECT_TRUE(postsAre({posts.begin() + 4, posts.end()}, {button(513), button(514)}));
}

TEST_F(HookLibrary, RemoveHookStopsPostsAndEndsTheThread) {
    const size_t threadsBefore = threadCount();
    start(recorder_);
    EXPECT_EQ(threadCount(), threadsBefore + 1);
    ASSERT_TRUE(xdotool({"key", "a"}));
    ASSERT_TRUE(recorder_.waitForCount(2));

    hook_.removeHook();
    EXPECT_EQ(threadCount(), threadsBefore);
    // Still enabled: only the removal keeps these from being posted.
    ASSERT_TRUE(xdotool({"key", "a"}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_EQ(recorder_.posts().size(), 2u) << describe(recorder_.posts());

    // A later recording gets a hook of its own, and its removal again leaves nothing running.
    start(other_);
    pressSentinel(other_);
    EXPECT_TRUE(postsAre(other_.posts(), {keyDown(kVirtualKeyB), keyUp(kVirtualKeyB)}));
    EXPECT_EQ(recorder_.posts().size(), 2u);
    hook_.removeHook();
    EXPECT_EQ(threadCount(), threadsBefore);
}

TEST_F(HookLibrary, InstallWhileInstalledRetargets) {
    const size_t threadsBefore = threadCount();
    start(recorder_);
    VelkaroPostTarget dialogTarget = other_.target();
    hook_.installHook(&dialogTarget);
    hook_.enableHook(true);
    EXPECT_EQ(threadCount(), threadsBefore + 1);

    // The record handed over may go once installhook has returned.
    target_ = {};
    pressSentinel(other_);
    EXPECT_TRUE(postsAre(other_.posts(), {keyDown(kVirtualKeyB), keyUp(kVirtualKeyB)}));
    EXPECT_TRUE(recorder_.posts().empty()) << describe(recorder_.posts());
}

// The pauses of a recording are the gaps between the events, however late the program reads them.
TEST_F(HookLibrary, ATargetThatTakesEventTimesGetsTheServersTimeOfEachEvent) {
    target_ = recorder_.timedTarget();
    hook_.installHook(&target_);
    hook_.enableHook(true);
    ASSERT_TRUE(xdotool({"key", "--delay", "300", "a", "b"}));
    ASSERT_TRUE(recorder_.waitForCount(4)) << describe(recorder_.posts());
    const std::vector<Post> posts = recorder_.posts();
    ASSERT_TRUE(postsAre(
        posts, {keyDown(kVirtualKeyA), keyUp(kVirtualKeyA), keyDown(kVirtualKeyB), keyUp(kVirtualKeyB)}));
    for (const Post& p : posts)
        ASSERT_TRUE(p.eventTime.has_value()) << "every post went through postTimed";
    for (size_t i = 1; i < posts.size(); ++i)
        EXPECT_LE(int32_t(*posts[i - 1].eventTime - *posts[i].eventTime), 0) << "times run forward";
    // xdotool waits its delay between the two keys.
    const uint32_t gap = *posts[2].eventTime - *posts[0].eventTime;
    EXPECT_GE(gap, 250u);
    EXPECT_LT(gap, 3000u);
}

// A recording sees every key: one the virtual-key table lacks comes as 0xFF.
TEST_F(HookLibrary, AKeyWithoutAVirtualKeyIsPostedAs0xFF) {
    start(recorder_);
    ASSERT_TRUE(xdotool({"key", "XF86MonBrightnessUp"}));
    pressSentinel(recorder_);
    EXPECT_TRUE(postsAre(recorder_.posts(),
                         {keyDown(0xFF), keyUp(0xFF), keyDown(kVirtualKeyB), keyUp(kVirtualKeyB)}));
}

TEST_F(HookLibrary, UsesTheKeyboardLayoutTheKeyNamesUse) {
    // xdotool types "a" with X key code 38 on the server's US layout; the French layout the program
    // is set to has Q there.
    ScopedEnvironment french("VELKARO_KEYBOARD_LAYOUT", "fr");
    const auto layout =
        std::dynamic_pointer_cast<const TableKeyboardLayout>(makeKeyboardLayoutFromEnvironment());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->virtualKeyForXKeyCode(38), kVirtualKeyQ);

    start(recorder_);
    ASSERT_TRUE(xdotool({"key", "a"}));
    ASSERT_TRUE(recorder_.waitForCount(2));
    EXPECT_TRUE(postsAre(recorder_.posts(), {keyDown(kVirtualKeyQ), keyUp(kVirtualKeyQ)}));
}

TEST_F(HookLibrary, UnloadingWhileInstalledLeavesNoThread) {
    const size_t threadsBefore = threadCount();
    start(recorder_);
    ASSERT_TRUE(xdotool({"key", "a"}));
    ASSERT_TRUE(recorder_.waitForCount(2));
    hook_ = {};
    library_.unload();
    EXPECT_EQ(threadCount(), threadsBefore);
}

// What the library is left with when there is no server to talk to.
class HookWithoutServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(library_.load(test_paths::hookLibrary())) << library_.error();
        hook_ = resolveHookEntries(library_);
        ASSERT_FALSE(hook_.empty());
    }
    void TearDown() override { hook_.removeHook(); }

    RunTimeLibrary library_;
    HookEntryTable hook_;
};

TEST_F(HookWithoutServer, InstallHookWithoutADisplayPostsNothingAndStartsNothing) {
    const std::optional<std::string> displays[] = {std::nullopt, std::string(), unusedDisplay()};
    for (const std::optional<std::string>& display : displays) {
        SCOPED_TRACE(display ? "DISPLAY=" + *display : std::string("no DISPLAY"));
        ScopedEnvironment environment("DISPLAY", display);
        const size_t threadsBefore = threadCount();
        Recorder recorder;
        const VelkaroPostTarget target = recorder.target();
        hook_.installHook(&target);
        hook_.enableHook(true);
        hook_.enableMouseHook(true);
        hook_.mouseWheelEnable(false);
        EXPECT_EQ(threadCount(), threadsBefore);
        hook_.removeMouseHook();
        hook_.removeHook();
        hook_.enableHook(false);
        EXPECT_TRUE(recorder.posts().empty());
    }
    // Nothing to post to is no reason to fail either.
    hook_.installHook(nullptr);
    const VelkaroPostTarget noFunction{nullptr, nullptr};
    hook_.installHook(&noFunction);
    hook_.removeHook();
}

} // namespace
