#pragma once
// Shared pieces of the button window tests: the project's resources and language file, a window
// over any layout of res/, pictures at 100 % and 150 %, and a stand-in for the input-hook library
// that posts WM_HOOK_INPUT to whatever window installed it.

#include "platform/hook_entry_table.h"
#include "ui/resource_manager.h"
#include "ui/testing/ui_harness.h"
#include "ui/window_base.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkaro::test {

namespace h = velkaro::ui::testing;

// A window over one layout of the project, with no behaviour of its own.
class LayoutWindow : public ui::WindowBase {
  public:
    explicit LayoutWindow(QString file) : file_(std::move(file)) {}
    QString windowClassName() const override { return QStringLiteral("LayoutWnd"); }
    QString layoutFile() const override { return file_; }

  private:
    QString file_;
};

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

} // namespace velkaro::test
