// SPDX-License-Identifier: GPL-3.0-or-later
// Language-key texts, the core's sink and timer service on the user-interface thread, and the
// choice of the display platform.

#include "support/map_text_lookup.h"
#include "ui/control_widgets.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/qt_platform.h"
#include "ui/qt_ui_sink.h"
#include "ui/window_constants.h"
#include "ui_fixture.h"

#include <cstdlib>
#include <thread>

namespace velkaro::ui::test {
namespace {

namespace h = velkaro::ui::testing;

// Most cases open kPanel through WindowTest::open, then change language texts or post effects and
// compare the control's own state with the Qt widget beneath it. ResourceManager is shared by the
// whole process, so what a case loads there has to be undone for the next one. Posted effects take
// hold only once events are processed, and timers come due as the manual clock advances. The last
// two cases open no window: they work on the resource folder and on the process environment.
const std::string kPanel = R"(<Window size="300,200">
  <VerticalLayout name="root">
    <Label name="title" text="mouse_name_text" textkey="true" height="20"/>
    <Button name="key_1" text="left_click_text" textkey="true" height="24"/>
    <Option name="o1" group="g" text="One" height="24"/><Option name="o2" group="g" text="Two" height="24"/>
    <Combo name="light" height="24"><Item text="light_off_text" textkey="true"/><Item text="Two"/></Combo>
    <Progress name="power" min="0" max="100" height="6"/>
    <VerticalLayout name="section" height="40"/>
  </VerticalLayout>
</Window>)";

class TextsTest : public WindowTest {
  protected:
    // The language table outlives the fixture. With an empty one loaded, keys show themselves
    // again in the next case. The resource folder is put back separately, by the destructor of
    // resources_.
    void TearDown() override { ResourceManager::instance().loadLanguageFromString("<texts/>"); }
};

TEST_F(TextsTest, KeySetBeforeTheLanguageFileLoadsShowsItsTextOnceLoaded) {
    ASSERT_TRUE(ResourceManager::instance().loadLanguageFromString("<texts/>"));
    auto& w = open(kPanel);
    Control* title = w.findControl("title");
    EXPECT_EQ(title->shownText(), "mouse_name_text"); // a missing key shows itself
    // The window is already open, so the load has to reach existing controls. shownText() changes
    // while text() keeps the key.
    ASSERT_TRUE(ResourceManager::instance().loadLanguageFromString(
        R"(<texts><text key="mouse_name_text">Velkaro M2</text><text key="left_click_text">Left click</text>
           <text key="light_off_text">Off</text></texts>)"));
    EXPECT_EQ(title->shownText(), "Velkaro M2");
    EXPECT_EQ(title->text(), "mouse_name_text");
    EXPECT_EQ(w.find<Button>("key_1")->button()->text(), "Left click");
    EXPECT_EQ(w.find<Combo>("light")->combo()->itemText(0), "Off");
    EXPECT_EQ(w.find<Combo>("light")->combo()->itemText(1), "Two");

    // Switching a control between key and plain text at run time.
    Control* key = w.findControl("key_1");
    key->setTextIsKey(false);
    key->setText("Ctrl+F1");
    EXPECT_EQ(w.find<Button>("key_1")->button()->text(), "Ctrl+F1");
    // Between these two calls "Ctrl+F1" counts as a key; a missing key shows itself, so the order
    // does no harm.
    key->setTextIsKey(true);
    key->setText("left_click_text");
    EXPECT_EQ(w.find<Button>("key_1")->button()->text(), "Left click");
    // Neither loading a language nor changing a text may notify the window; userVisible() leaves
    // out only "windowinit".
    EXPECT_TRUE(w.userVisible().empty()) << w.dump();
}

TEST_F(TextsTest, KeysWithSpacesAndSymbolsLookUp) {
    // Backslashes are literal in a raw string, so this key ends in one backslash, the same key as
    // "key_\\" in the ordinary literal below.
    ASSERT_TRUE(ResourceManager::instance().loadLanguageFromString(
        R"(<texts><text key="key_Print Scr">Print Screen</text><text key="key_\">\</text><text key="Kana/Roma">Kana</text></texts>)"));
    EXPECT_EQ(ResourceManager::instance().text("key_Print Scr"), "Print Screen");
    EXPECT_EQ(ResourceManager::instance().text("key_\\"), "\\");
    EXPECT_EQ(ResourceManager::instance().text("Kana/Roma"), "Kana");
    EXPECT_TRUE(ResourceManager::instance().hasText("Kana/Roma"));
    EXPECT_FALSE(ResourceManager::instance().hasText("nothing_text"));
}

TEST_F(TextsTest, TheLookupViewFollowsTheLanguageFileAndAnOverride) {
    // The reference is held across two loads and an override, so each lookup through it must use
    // the texts current at that moment.
    const TextLookup& view = ResourceManager::instance().texts();
    EXPECT_EQ(&view, &ResourceManager::instance().texts()); // one view, not one per caller
    ASSERT_TRUE(ResourceManager::instance().loadLanguageFromString(
        R"(<texts><text key="key_F5">F5</text><text key="key_Print Scr">Print Screen</text></texts>)"));
    EXPECT_EQ(view.text("key_F5"), u"F5");
    EXPECT_EQ(view.text("key_Print Scr"), u"Print Screen");
    EXPECT_EQ(view.text("missing_text"), u"missing_text");
    ASSERT_TRUE(ResourceManager::instance().loadLanguageFromString(
        R"(<texts><text key="key_F5">Fünf</text></texts>)"));
    // The umlaut also covers the conversion from the file's bytes to UTF-16.
    EXPECT_EQ(view.text("key_F5"), u"Fünf");

    MapTextLookup other({{"key_F5", u"Other"}});
    // The override is a pointer to a local, so it is cleared within the test; the loaded file then
    // shows through again.
    ResourceManager::instance().setTextLookup(&other);
    EXPECT_EQ(view.text("key_F5"), u"Other");
    ResourceManager::instance().setTextLookup(nullptr);
    EXPECT_EQ(view.text("key_F5"), u"Fünf");
}

TEST_F(TextsTest, BackgroundColourImageAndVisibility) {
    auto& w = open(kPanel);
    Control* c = w.findControl("key_1");
    c->setBkColor(0xFFFF5400);
    EXPECT_EQ(c->bkColor(), 0xFFFF5400u);
    c->setBkImage("skins/mouse.png");
    EXPECT_EQ(c->bkImage(), "skins/mouse.png");
    Control* section = w.findControl("section");
    section->setVisible(false);
    EXPECT_FALSE(section->isVisible());
    EXPECT_FALSE(section->widget()->isVisible());
    section->setVisible(true);
    // QWidget::isVisible() also needs every ancestor shown, so this relies on open() creating the
    // window with WS_VISIBLE.
    EXPECT_TRUE(section->widget()->isVisible());
    // Geometry is in the window's coordinates.
    EXPECT_EQ(c->left(), c->widget()->mapTo(w.nativeWindow(), QPoint(0, 0)).x());
    // bottom() is exclusive: top 20 and height 24 give 44, where QRect::bottom() would give 43.
    EXPECT_EQ(c->bottom() - c->top(), c->widget()->height());
}

TEST_F(TextsTest, SinkCarriesOutEffectsInPostingOrderFromAnyThread) {
    auto& w = open(kPanel);
    std::vector<UiEffect::Kind> forwarded;
    // The callback runs during processEvents() on this thread, after the reader has been joined,
    // so the vector needs no lock.
    QtUiSink sink(w, [&](const UiEffect& e) { forwarded.push_back(e.kind); });
    std::thread reader([&sink] {
        sink.postEffects({UiEffect::hide("section"), UiEffect::progress("power", 40),
                          UiEffect::selectOption("o2"), UiEffect::selectComboItem("light", 1),
                          UiEffect::setTextKey("title", "charging_text"), UiEffect::linkPanelRules()});
        sink.postMessage(1290);
        // "no_such_control" is not in kPanel. The effect must be passed over without ending the
        // batch: lightingRule() behind it is still forwarded.
        sink.postEffects({UiEffect::setText("title", "plain"), UiEffect::refreshPanels(),
                          UiEffect::show("no_such_control"), UiEffect::lightingRule()});
    });
    // Joining first means everything is already posted, so the check below shows that posting
    // alone changes nothing.
    reader.join();
    EXPECT_TRUE(w.findControl("section")->isVisible()); // nothing before the loop runs
    h::processEvents();
    EXPECT_FALSE(w.findControl("section")->isVisible());
    EXPECT_EQ(w.find<Progress>("power")->value(), 40);
    EXPECT_TRUE(w.find<Option>("o2")->isSelected());
    EXPECT_EQ(w.find<Combo>("light")->currentSelection(), 1);
    // The first batch set a key here and the second plain text, so this result shows that the
    // later batch was applied last.
    EXPECT_EQ(w.findControl("title")->text(), "plain");
    EXPECT_FALSE(w.findControl("title")->textIsKey());
    // Of the ten effects posted, only these three reach the callback, in order across both
    // batches.
    EXPECT_EQ(forwarded,
              (std::vector<UiEffect::Kind>{UiEffect::Kind::ApplyLinkPanelRules, UiEffect::Kind::RefreshPanels,
                                           UiEffect::Kind::ApplyLightingRule}));
    ASSERT_FALSE(w.messages.empty());
    EXPECT_EQ(w.messages.back().msg, 1290u);
    // Effects change controls without notifications.
    EXPECT_TRUE(w.userVisible().empty()) << w.dump();
}

TEST_F(TextsTest, SinkTimersAndTheTimerServiceRunOnTheManualClock) {
    h::ManualTimerClock clock;
    auto& w = open(kPanel);
    QtUiSink sink(w);
    sink.postEffects({UiEffect::startTimer(528, 6000)});
    // The start is queued like any other effect, so the timer is armed only after this call.
    h::processEvents();
    EXPECT_TRUE(w.isTimerArmed(528));
    clock.advance(Milliseconds(6000));
    EXPECT_FALSE(w.isTimerArmed(528)); // one-shot
    // The expiry arrives as a WM_TIMER message with the timer's id in w; each match adds 1.
    int fired528 = 0;
    for (const auto& m : w.messages)
        fired528 += m.msg == WM_TIMER && m.w == 528;
    EXPECT_EQ(fired528, 1);

    std::vector<int> fired;
    UiTimerService timers([&](int id) { fired.push_back(id); });
    // The third argument makes the timer repeat: 100 + 150 + 50 ms at a 30 ms interval gives the
    // 10 firings counted below.
    timers.setTimer(531, 30, true);
    timers.setTimer(529, 200);
    clock.advance(Milliseconds(100));
    // Re-armed at 100 ms, it is due at 300 instead of 200. It is therefore still armed at 250 and
    // has fired once at 300.
    timers.setTimer(529, 200); // restarts
    clock.advance(Milliseconds(150));
    EXPECT_TRUE(timers.isArmed(529));
    clock.advance(Milliseconds(50));
    timers.killTimer(531);
    EXPECT_FALSE(timers.isArmed(529));
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 531), 10);
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 529), 1);
}

TEST(Resources, IndexAndFolders) {
    h::application();
    EXPECT_TRUE(ResourceManager::instancePath().endsWith('/'));
    TempResources empty;
    EXPECT_FALSE(ResourceManager::instance().loadIndex());
    EXPECT_FALSE(ResourceManager::instance().loadLanguage()); // missing: the texts held stay
    ResourceManager::instance().setResourcePath(projectResources().chopped(1)); // without the "/"
    // The path reads back with its trailing slash even when set without one.
    EXPECT_EQ(ResourceManager::instance().resourcePath(), projectResources());
    EXPECT_TRUE(ResourceManager::instance().loadIndex("main.xml"));
    EXPECT_TRUE(ResourceManager::instance().loadLanguage("lan.xml"));
    // A missing key returns itself, so a different result proves the key was found without fixing
    // its wording.
    EXPECT_NE(ResourceManager::instance().text("warning_title_text"), "warning_title_text");
    EXPECT_EQ(ResourceManager::instance().text("no_such_key_text"), "no_such_key_text");
}

TEST(QtPlatform, XcbUnlessTheUserChose) {
    const char* saved = std::getenv("QT_QPA_PLATFORM");
    // Copied because setenv() and unsetenv() may invalidate the pointer; afterwards saved only
    // tells whether the variable was set.
    const std::string keep = saved ? saved : "";
    char prog[] = "velkaro";
    char flag[] = "-platform";
    char vnc[] = "vnc";

    unsetenv("QT_QPA_PLATFORM");
    char* none[] = {prog, nullptr};
    // With neither flag nor variable, the default is both returned and put into the environment,
    // where Qt looks for it.
    EXPECT_STREQ(chooseDefaultPlatform(1, none), "xcb");
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb");
    // Taken back for the programs it starts; the user's own choice stays.
    forgetDefaultPlatform();
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);

    setenv("QT_QPA_PLATFORM", "wayland", 1);
    EXPECT_STREQ(chooseDefaultPlatform(1, none), "wayland");
    forgetDefaultPlatform();
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "wayland");

    unsetenv("QT_QPA_PLATFORM");
    char* withFlag[] = {prog, flag, vnc, nullptr};
    // The flag decides, and the variable stays unset.
    EXPECT_STREQ(chooseDefaultPlatform(3, withFlag), "vnc");
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);

    // If the variable was unset at the start, it already is again here.
    if (saved) setenv("QT_QPA_PLATFORM", keep.c_str(), 1);
}

} // namespace
} // namespace velkaro::ui::test
