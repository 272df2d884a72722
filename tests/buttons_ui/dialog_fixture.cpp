/*
 * Sets up the project's resources around a test, saves window pictures and fakes the hook library
 * with functions that only take notes. The table entries are plain functions, so they share one
 * static state behind a mutex: each records its call, and installhook, removehook and enablehook
 * also change the target or the enabled flag. A test hands the table to the code under test, then
 * reads the calls back or sends key events through the installed target.
 */
#include "dialog_fixture.h"

#include "platform/window_messages.h"

#include <mutex>

namespace velkaro::test {

void ProjectResourcesTest::SetUp() {
    h::application();
    h::parkCursor();
    previous_ = ui::ResourceManager::instance().resourcePath();
    ui::ResourceManager::instance().setResourcePath(QStringLiteral(VELKARO_SOURCE_DIR "/res/"));
    ASSERT_TRUE(ui::ResourceManager::instance().loadLanguage());
}

void ProjectResourcesTest::TearDown() {
    // Events still queued are handled while the project's path is in force, before the old one
    // returns.
    h::processEvents();
    ui::ResourceManager::instance().setResourcePath(previous_);
}

void savePictures(ui::WindowBase& window, const QString& name) {
    h::processEvents();
    EXPECT_TRUE(h::saveScreenshot(window, h::artifactPath(name + QStringLiteral(".png")), 1.0));
    EXPECT_TRUE(h::saveScreenshot(window, h::artifactPath(name + QStringLiteral("@150.png")), 1.5));
}

namespace {

// The library's state: plain C entry points cannot carry an object.
struct HookState {
    std::mutex mutex;
    std::vector<std::string> calls;
    const VelkaroPostTarget* target = nullptr;
    bool enabled = false;
};

HookState& state() {
    static HookState s;
    return s;
}

void record(std::string call) {
    std::lock_guard lock(state().mutex);
    state().calls.push_back(std::move(call));
}

void installMouseHook() {
    record("installmousehook");
}
void removeMouseHook() {
    record("removemousehook");
}
void enableMouseHook(int32_t on) {
    record("enablemousehook(" + std::to_string(on) + ")");
}
void installHook(const VelkaroPostTarget* target) {
    // record() takes the same mutex and std::mutex is not recursive, so it must return before the
    // guard below locks.
    record("installhook");
    std::lock_guard lock(state().mutex);
    state().target = target;
}
void removeHook() {
    record("removehook");
    std::lock_guard lock(state().mutex);
    state().target = nullptr;
}
void enableHook(int32_t on) {
    record("enablehook(" + std::to_string(on) + ")");
    std::lock_guard lock(state().mutex);
    // Any nonzero value enables, while the recorded call keeps the number: 2 is noted as
    // "enablehook(2)".
    state().enabled = on != 0;
}
void mouseWheelEnable(int32_t on) {
    record("mousewheelenable(" + std::to_string(on) + ")");
}

} // namespace

FakeHookLibrary::FakeHookLibrary() {
    clearCalls();
    {
        std::lock_guard lock(state().mutex);
        state().target = nullptr;
        state().enabled = false;
    }
    table_.installmousehook = installMouseHook;
    table_.removemousehook = removeMouseHook;
    table_.enablemousehook = enableMouseHook;
    table_.installhook = installHook;
    table_.removehook = removeHook;
    table_.enablehook = enableHook;
    table_.mousewheelenable = mouseWheelEnable;
}

// The state is shared by all instances, so destroying one also uninstalls the target another one
// sees; keep one alive at a time. The recorded calls stay until the next constructor clears them.
FakeHookLibrary::~FakeHookLibrary() {
    std::lock_guard lock(state().mutex);
    state().target = nullptr;
    state().enabled = false;
}

std::vector<std::string> FakeHookLibrary::calls() const {
    std::lock_guard lock(state().mutex);
    return state().calls;
}

void FakeHookLibrary::clearCalls() {
    std::lock_guard lock(state().mutex);
    state().calls.clear();
}

bool FakeHookLibrary::installed() const {
    std::lock_guard lock(state().mutex);
    return state().target != nullptr;
}

const VelkaroPostTarget* FakeHookLibrary::target() const {
    std::lock_guard lock(state().mutex);
    return state().target;
}

bool FakeHookLibrary::key(uint32_t virtualKey, bool release) {
    std::lock_guard lock(state().mutex);
    const VelkaroPostTarget* t = state().target;
    if (t == nullptr || !state().enabled || t->post == nullptr) return false;
    // The mutex is held during the post, so the target's post function must not call back into
    // this library on the same thread.
    t->post(t->context, WM_HOOK_INPUT, virtualKey, release ? 1 : 0);
    return true;
}

} // namespace velkaro::test
