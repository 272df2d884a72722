// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the button window tests: the project's resources and language file, a window
// over any layout of res/, pictures at 100 % and 150 %, and a stand-in for the input-hook library
// that posts WM_HOOK_INPUT to whatever window installed it.

#include "platform/hook_entry_table.h"
#include "platform/window_messages.h"
#include "support/test_paths.h"
#include "support/ui/ui_harness.h"
#include "ui/resource_manager.h"
#include "ui/window_base.h"

#include <QString>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace velkaro::test {

namespace h = velkaro::ui::testing;

using h::LayoutWindow;

// The project's res/ folder and its language file for the duration of a test.
class ProjectResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    QString previous_;
};

// Saves the window at 100 % and 150 % as <name>.png and <name>@150.png among the test artefacts.
void savePictures(ui::WindowBase& window, const QString& name);

// What the stand-in hook library was asked, in order ("installhook", "enablehook(1)", ...).
class FakeHookLibrary {
  public:
    FakeHookLibrary();
    ~FakeHookLibrary();
    FakeHookLibrary(const FakeHookLibrary&) = delete;
    FakeHookLibrary& operator=(const FakeHookLibrary&) = delete;

    const HookEntryTable& table() const { return table_; }
    std::vector<std::string> calls() const;
    void clearCalls();
    bool installed() const; // between installhook and removehook
    const VelkaroPostTarget* target() const;
    // Posts 1034 through the installed target while enabled, as the library does for one key
    // event (release: lParam 1); false when nothing would be posted.
    bool key(uint32_t virtualKey, bool release);

  private:
    HookEntryTable table_;
};

// ---- definitions ----

inline void ProjectResourcesTest::SetUp() {
    h::application();
    h::parkCursor();
    previous_ = ui::ResourceManager::instance().resourcePath();
    ui::ResourceManager::instance().setResourcePath(QString::fromStdString(test_paths::source("res/")));
    ASSERT_TRUE(ui::ResourceManager::instance().loadLanguage());
}

inline void ProjectResourcesTest::TearDown() {
    h::processEvents();
    ui::ResourceManager::instance().setResourcePath(previous_);
}

inline void savePictures(ui::WindowBase& window, const QString& name) {
    h::processEvents();
    EXPECT_TRUE(h::saveScreenshot(window, h::artifactPath(name + QStringLiteral(".png")), 1.0));
    EXPECT_TRUE(h::saveScreenshot(window, h::artifactPath(name + QStringLiteral("@150.png")), 1.5));
}

namespace fake_hook {

// The library's state: plain C entry points cannot carry an object.
struct HookState {
    std::mutex mutex;
    std::vector<std::string> calls;
    const VelkaroPostTarget* target = nullptr;
    bool enabled = false;
};

inline HookState& state() {
    static HookState s;
    return s;
}

inline void record(std::string call) {
    std::lock_guard lock(state().mutex);
    state().calls.push_back(std::move(call));
}

inline void installMouseHook() {
    record("installmousehook");
}
inline void removeMouseHook() {
    record("removemousehook");
}
inline void enableMouseHook(int32_t on) {
    record("enablemousehook(" + std::to_string(on) + ")");
}
inline void installHook(const VelkaroPostTarget* target) {
    record("installhook");
    std::lock_guard lock(state().mutex);
    state().target = target;
}
inline void removeHook() {
    record("removehook");
    std::lock_guard lock(state().mutex);
    state().target = nullptr;
}
inline void enableHook(int32_t on) {
    record("enablehook(" + std::to_string(on) + ")");
    std::lock_guard lock(state().mutex);
    state().enabled = on != 0;
}
inline void mouseWheelEnable(int32_t on) {
    record("mousewheelenable(" + std::to_string(on) + ")");
}

} // namespace fake_hook

inline FakeHookLibrary::FakeHookLibrary() {
    clearCalls();
    {
        std::lock_guard lock(fake_hook::state().mutex);
        fake_hook::state().target = nullptr;
        fake_hook::state().enabled = false;
    }
    table_.installmousehook = fake_hook::installMouseHook;
    table_.removemousehook = fake_hook::removeMouseHook;
    table_.enablemousehook = fake_hook::enableMouseHook;
    table_.installhook = fake_hook::installHook;
    table_.removehook = fake_hook::removeHook;
    table_.enablehook = fake_hook::enableHook;
    table_.mousewheelenable = fake_hook::mouseWheelEnable;
}

inline FakeHookLibrary::~FakeHookLibrary() {
    std::lock_guard lock(fake_hook::state().mutex);
    fake_hook::state().target = nullptr;
    fake_hook::state().enabled = false;
}

inline std::vector<std::string> FakeHookLibrary::calls() const {
    std::lock_guard lock(fake_hook::state().mutex);
    return fake_hook::state().calls;
}

inline void FakeHookLibrary::clearCalls() {
    std::lock_guard lock(fake_hook::state().mutex);
    fake_hook::state().calls.clear();
}

inline bool FakeHookLibrary::installed() const {
    std::lock_guard lock(fake_hook::state().mutex);
    return fake_hook::state().target != nullptr;
}

inline const VelkaroPostTarget* FakeHookLibrary::target() const {
    std::lock_guard lock(fake_hook::state().mutex);
    return fake_hook::state().target;
}

inline bool FakeHookLibrary::key(uint32_t virtualKey, bool release) {
    std::lock_guard lock(fake_hook::state().mutex);
    const VelkaroPostTarget* t = fake_hook::state().target;
    if (t == nullptr || !fake_hook::state().enabled || t->post == nullptr) return false;
    t->post(t->context, WM_HOOK_INPUT, virtualKey, release ? 1 : 0);
    return true;
}

} // namespace velkaro::test
