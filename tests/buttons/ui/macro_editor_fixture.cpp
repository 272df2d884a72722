// SPDX-License-Identifier: GPL-3.0-or-later
#include "macro_editor_fixture.h"

#include "buttons/ui/macro_recorder.h"
#include "platform/window_messages.h"
#include "support/test_paths.h"
#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/resource_manager.h"
#include "ui/window_constants.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velkaro::buttons_ui_test {

namespace h = velkaro::ui::testing;

// Supplies the macro editor tests with a scripted hook library and a fixture that runs the editor
// over a file in a temporary folder. HookEntryTable holds plain function pointers, so the fake
// entry points reach their object through this one static pointer. The editor hands a post target
// to installhook, and FakeHook sends input back through it, processing events after each message.
// In the fixture, seed writes the file, open loads it into a store and creates the editor, and
// stored reads the file again. Thus seed has to come before open.
FakeHook* FakeHook::active = nullptr;

namespace {
// Calls made while no FakeHook exists are dropped.
void log(const std::string& call) {
    if (FakeHook::active) FakeHook::active->calls.push_back(call);
}
void fakeInstallMouseHook() {
    log("installmousehook");
}
void fakeRemoveMouseHook() {
    log("removemousehook");
}
void fakeEnableMouseHook(int32_t on) {
    log("enablemousehook(" + std::to_string(on) + ")");
    if (FakeHook::active) FakeHook::active->mouseEnabled = on != 0;
}
// Keeps the pointer, not a copy, so the target must stay alive for as long as a test posts.
void fakeInstallHook(const VelkaroPostTarget* target) {
    log("installhook");
    if (!FakeHook::active) return;
    FakeHook::active->target = target;
    FakeHook::active->installed = true;
}
// The target stays set, which lets postQueued still deliver a message after the hook is removed,
// while post drops it.
void fakeRemoveHook() {
    log("removehook");
    if (FakeHook::active) FakeHook::active->installed = false;
}
void fakeEnableHook(int32_t on) {
    log("enablehook(" + std::to_string(on) + ")");
    if (FakeHook::active) FakeHook::active->enabled = on != 0;
}
// Recorded only; it has no influence on what post lets through.
void fakeMouseWheelEnable(int32_t on) {
    log("mousewheelenable(" + std::to_string(on) + ")");
}

// Key codes and mouse messages share wParam. The key codes the tests post are far below 513, 0xA2
// being 162, so the value alone tells the two kinds apart.
bool isMouseMessage(uintptr_t w) {
    return w == 513 || w == 514 || w == 516 || w == 517 || w == 519 || w == 520 || w == 523 || w == 524;
}
} // namespace

FakeHook::FakeHook() {
    active = this;
}
FakeHook::~FakeHook() {
    // If a later FakeHook has taken over, destroying this one must not disconnect it.
    if (active == this) active = nullptr;
}

HookEntryTable FakeHook::table() const {
    HookEntryTable t;
    t.installmousehook = &fakeInstallMouseHook;
    t.removemousehook = &fakeRemoveMouseHook;
    t.enablemousehook = &fakeEnableMouseHook;
    t.installhook = &fakeInstallHook;
    t.removehook = &fakeRemoveHook;
    t.enablehook = &fakeEnableHook;
    t.mousewheelenable = &fakeMouseWheelEnable;
    return t;
}

void FakeHook::post(uintptr_t wParam, intptr_t lParam) {
    // With the mouse hook off, 513 is dropped here while 0x20 still passes.
    if (!installed || !enabled || (isMouseMessage(wParam) && !mouseEnabled)) return;
    postQueued(wParam, lParam);
}

void FakeHook::postQueued(uintptr_t wParam, intptr_t lParam) {
    if (target && target->post) target->post(target->context, WM_HOOK_INPUT, wParam, lParam);
    h::processEvents();
}

void FakeHook::postAt(uint32_t eventTime, uintptr_t wParam, intptr_t lParam) {
    // The gate comes before the assertions, so an event the library would swallow does not fail
    // the test for want of a target.
    if (!installed || !enabled || (isMouseMessage(wParam) && !mouseEnabled)) return;
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->postTimed, nullptr) << "the editor's record takes event times";
    target->postTimed(target->context, WM_HOOK_INPUT, wParam, lParam, eventTime);
    h::processEvents();
}

MacroRecord macroOf(std::u16string_view name, std::initializer_list<Step> steps) {
    // Value initialisation zeroes the unused events and the rest of the name, which byte-for-byte
    // comparisons of records depend on.
    MacroRecord macro{};
    copyToField(macro.name, name);
    int i = 0;
    for (const Step& s : steps)
        macro.events[i++] = {s.key, s.action, s.delay};
    macro.eventCount = i;
    return macro;
}

MacroRecord macroWithSteps(std::u16string_view name, int n, uint16_t delay) {
    MacroRecord macro{};
    copyToField(macro.name, name);
    // Two neighbouring steps share a key: i = 0 presses 0x04, i = 1 releases it, i = 2 presses
    // 0x05. An odd n therefore ends on a press without its release.
    for (int i = 0; i < n; ++i)
        macro.events[i] = {uint8_t(0x04 + i / 2), uint8_t(i % 2 == 0 ? 1 : 2), delay};
    macro.eventCount = n;
    return macro;
}

std::string describe(const MacroRecord& macro) {
    std::string out = utf16ToUtf8(fieldText(macro.name)) + " [" + std::to_string(macro.eventCount) + "]";
    // The brackets hold the raw eventCount, while the loop is bounded by storedStepCount. One step
    // of key 0x04 pressed for 20 in "Jump" reads "Jump [1] (04,1,20)".
    for (int i = 0; i < storedStepCount(macro); ++i) {
        const MacroEvent& e = macro.events[i];
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, " (%02X,%d,%d)", e.key, e.action, e.delay);
        out += buffer;
    }
    return out;
}

void MacroEditorTest::SetUp() {
    h::application();
    // The resource manager is shared by the whole process, so the old path is kept for TearDown to
    // put back.
    previousResources_ = ui::ResourceManager::instance().resourcePath();
    ui::ResourceManager::instance().setResourcePath(QString::fromStdString(test_paths::source("res/")));
    ASSERT_TRUE(ui::ResourceManager::instance().loadLanguage());
    ASSERT_FALSE(folder_.path().empty());
    texts_.set("add_macro_text", u"Macro ");
    layout_ = fixedUsKeyboardLayout();
    // Every test starts as a fresh program would.
    processRecorderMemory() = RecorderMemory{};
    ui::FileDialogs::setCurrent(&dialogs_);
    h::parkCursor();
}

void MacroEditorTest::TearDown() {
    // A test may have closed the editor itself, or failed before creating it. Events are processed
    // after closing so that pending work runs while the editor object still exists.
    if (editor_ && editor_->isCreated()) editor_->close(1);
    h::processEvents();
    editor_.reset();
    h::processEvents();
    // The dialogs are a member of this fixture and must not stay registered once it is destroyed.
    ui::FileDialogs::setCurrent(nullptr);
    ui::ResourceManager::instance().setResourcePath(previousResources_);
}

void MacroEditorTest::seed(const std::vector<MacroRecord>& macros) {
    std::filesystem::create_directories(folder_.dataFolder() + "ms_2");
    // Truncating makes each seed replace the whole file, and an empty vector leaves it empty. The
    // stream closes on return, so open sees all the bytes.
    std::ofstream out(macroPath(), std::ios::binary | std::ios::trunc);
    for (const MacroRecord& m : macros)
        out.write(reinterpret_cast<const char*>(&m), sizeof m);
}

void MacroEditorTest::open(bool withHookLibrary) {
    // Replaces the store an earlier editor works on, so a test that opens twice closes the first
    // editor beforehand.
    store_ = std::make_unique<MacroStore>(folder_.dataFolder(), texts_);
    store_->loadMacros();
    // A default-constructed table stands for a missing library.
    table_ = withHookLibrary ? hook_.table() : HookEntryTable{};
    editor_ = std::make_unique<CMS_2_Macro>(*store_, table_, *layout_, timers_.clock());
    ASSERT_TRUE(editor_->create(nullptr, QString(), ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0,
                                800, 800))
        << editor_->lastError().toStdString();
    h::processEvents();
}

std::vector<MacroRecord> MacroEditorTest::stored() const {
    std::ifstream in(macroPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division drops an incomplete record at the end; the check on the remainder below reports
    // it. A file that does not exist reads like an empty one.
    std::vector<MacroRecord> out(bytes.size() / sizeof(MacroRecord));
    if (!out.empty())
        std::memcpy(static_cast<void*>(out.data()), bytes.data(), out.size() * sizeof(MacroRecord));
    EXPECT_EQ(bytes.size() % sizeof(MacroRecord), 0u);
    return out;
}

void MacroEditorTest::openEmpty(const char* delayButton) {
    seed({macroOf(u"Rec", {})});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click(delayButton));
}

bool MacroEditorTest::selectMacro(int row) {
    const bool ok = h::selectListItem(*editor_, QStringLiteral("ms_2_macro_list"), row);
    h::processEvents();
    return ok;
}

bool MacroEditorTest::selectStep(int row) {
    auto* list = editor_->find<ui::List>(QStringLiteral("ms_2_macro_action_list"));
    // The row is already selected after a rebuild: clicking it again would change nothing.
    if (list && list->currentSelection() == row) list->selectItem(-1);
    const bool ok = h::selectListItem(*editor_, QStringLiteral("ms_2_macro_action_list"), row);
    h::processEvents();
    return ok;
}

bool MacroEditorTest::click(const QString& name) {
    const bool ok = h::click(*editor_, name);
    h::processEvents();
    return ok;
}

int MacroEditorTest::stepRows() const {
    auto* list = editor_->find<ui::List>(QStringLiteral("ms_2_macro_action_list"));
    return list ? list->count() : -1;
}

QString MacroEditorTest::rowText(int row, const QString& part) const {
    auto* list = editor_->find<ui::List>(QStringLiteral("ms_2_macro_action_list"));
    ui::Control* r = list ? list->itemAt(row) : nullptr;
    ui::Control* c = r ? r->findSubControl(part) : nullptr;
    // The marker keeps a missing row or part distinct from one whose text is empty.
    return c ? c->shownText() : QStringLiteral("<none>");
}

QString MacroEditorTest::rowImage(int row, const QString& part) const {
    auto* list = editor_->find<ui::List>(QStringLiteral("ms_2_macro_action_list"));
    ui::Control* r = list ? list->itemAt(row) : nullptr;
    ui::Control* c = r ? r->findSubControl(part) : nullptr;
    return c ? c->bkImage() : QStringLiteral("<none>");
}

QString MacroEditorTest::editText(const QString& name) const {
    auto* edit = editor_->find<ui::Edit>(name);
    return edit ? edit->text() : QStringLiteral("<none>");
}

void MacroEditorTest::setEditText(const QString& name, const QString& text) {
    auto* edit = editor_->find<ui::Edit>(name);
    ASSERT_NE(edit, nullptr) << name.toStdString();
    // The edit has to hold the focus first: losing it is what makes the editor take over the
    // value.
    ASSERT_TRUE(h::focus(*editor_, name)) << name.toStdString();
    edit->setText(text);
    h::leaveFocus(*editor_);
    h::processEvents();
}

void MacroEditorTest::startRecording() {
    ASSERT_TRUE(click(QStringLiteral("ms_2_macro_record_btn")));
    ASSERT_TRUE(editor_->isRecording());
}

void MacroEditorTest::stopRecording() {
    ASSERT_TRUE(click(QStringLiteral("ms_2_macro_record_btn")));
    ASSERT_FALSE(editor_->isRecording());
}

std::vector<std::string> MacroEditorTest::hookCallsSince(size_t from) const {
    // Clamping lets a start beyond the end give an empty list: with 3 calls and from = 5, both
    // iterators are the end.
    return std::vector<std::string>(hook_.calls.begin() + std::ptrdiff_t(std::min(from, hook_.calls.size())),
                                    hook_.calls.end());
}

} // namespace velkaro::buttons_ui_test
