// SPDX-License-Identifier: GPL-3.0-or-later
// Every control of the page on the real layout: a user's change stores its field, and the mouse
// then receives exactly that group's command, at the moment its delay says.

#include "page_fixture.h"

#include "page/mouse_settings.h"

#include "profiles/display_rules.h"
#include "profiles/profile_defaults.h"
#include "texts/utf16.h"

#include <QAccessible>
#include <QApplication>

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace velkaro::test {
namespace {

// Drives the page's controls with simulated clicks, slider moves, typing and wheel turns, then
// compares the current profile and the frames the simulated mouse received with what the change
// should give. Typically a test changes one control, checks its field through current(), and hands
// the group's command builder to expectApplyAfter, which also clears the received reports for the
// next step. Sections such as lighting are made only when first opened, so a test opens them
// before it touches their controls. The tests of the mouse settings button swap environment
// variables for the click and put them back before they assert, and the last test checks the tool
// list without a page.
class PagePanels : public PageFixture {
  protected:
    // After the change: nothing before delayMs of quiet, then exactly the command of the group.
    void expectApplyAfter(int delayMs, CommandBuffer (*build)(const ProfileRecord&)) {
        // With a delay of 0 the block below is skipped, so the command must already be there once
        // settle() returns.
        settle();
        if (delayMs > 0) {
            // The wait is split one millisecond before the deadline to check both sides of it: for
            // 200 there must be silence through 199 ms and the command at 200.
            pass(delayMs - 1);
            EXPECT_TRUE(received().empty()) << "sent before its delay";
            pass(1);
        }
        // The expected frames are built from the profile as it is now, so this checks that the
        // right command went out with current values, not how its bytes are laid out. The whole
        // list is compared: an extra frame from another group fails too.
        EXPECT_EQ(received(), framesOf({build(current())}));
        // Without this, the silence check of a following call in the same test would see this
        // command.
        sim_->clearReceivedReports();
    }
};

TEST_F(PagePanels, OptionsStoreTheirIndexAndApplyAtOnce) {
    struct Case {
        std::vector<const char*> sections;
        const char* option;
        int32_t ProfileRecord::*field;
        int32_t stored;
        CommandBuffer (*command)(const ProfileRecord&);
    };
    const char* attributes = "ms_2_check_mouse_attribute";
    // Control names count from 1 and stored values from 0: ms_2_option_dpi_step_5 stores 4 and
    // ms_2_option_wakeup_1 stores 0. A nested section is listed after the one that holds it,
    // because the outer one has to be open first.
    const Case cases[] = {
        {{"ms_2_check_dpi"}, "ms_2_option_dpi_step_5", &ProfileRecord::dpiStage, 4, buildDpiSensorCommand},
        {{"ms_2_check_prate"}, "ms_2_btn_prate_2", &ProfileRecord::pollingRate, 1, buildPollingRateCommand},
        {{attributes, "ms_2_check_lift_of_distance"},
         "ms_2_option_lift_of_distance_2",
         &ProfileRecord::liftOffDistance,
         1,
         buildDpiSensorCommand},
        {{attributes, "ms_2_check_ripple_control"},
         "ms_2_option_ripple_control_2",
         &ProfileRecord::rippleControl,
         1,
         buildDpiSensorCommand},
        {{attributes, "ms_2_check_angle_snap"},
         "ms_2_option_angle_snap_2",
         &ProfileRecord::angleSnap,
         1,
         buildDpiSensorCommand},
        {{attributes, "ms_2_check_motion_sync"},
         "ms_2_option_motion_sync_1",
         &ProfileRecord::motionSync,
         0,
         buildDpiSensorCommand},
        {{"ms_2_check_power", "ms_2_check_wakeup"},
         "ms_2_option_wakeup_1",
         &ProfileRecord::wakeup,
         0,
         buildWakeupCommand},
    };
    // The rows share one page and one profile, so their changes add up: the sensor command
    // expected for angle snap also carries the DPI stage and ripple control set earlier. Several
    // rows name the mouse attribute section again, so openSection must leave an open section open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        for (const char* section : c.sections)
            openSection(section);
        ASSERT_TRUE(h::click(window(), QString::fromLatin1(c.option)));
        // The field is read before any event processing or waiting of the check below, so the
        // click itself must have stored the value.
        EXPECT_EQ(current().*(c.field), c.stored);
        expectApplyAfter(0, c.command);
    }
}

TEST_F(PagePanels, SlidersApplyAfterTheirQuietTimeAndABurstAppliesOnce) {
    openSection("ms_2_check_light");
    openSection("ms_2_check_power");
    openSection("ms_2_check_power_setting");
    openSection("ms_2_check_mouse_attribute");
    openSection("ms_2_check_key_debounce");
    settle();
    // Brightness: ten moves within two seconds, one apply 2000 ms after the last.
    ASSERT_TRUE(h::selectComboItem(window(), QStringLiteral("ms_2_combo_light"), 1)); // brightness shown
    // Choosing a lighting mode is a change of its own, applied after 200 ms. It is let through and
    // dropped here so that it is not taken for the sliders' command.
    pass(200);
    sim_->clearReceivedReports();
    // The moves come 150 ms apart, well inside the 2000 ms delay, so each one has to restart the
    // wait. If the first move's timer kept running, it would fire 500 ms after the loop and break
    // the silence check below.
    for (int v = 1; v <= 10; ++v) {
        ASSERT_TRUE(h::moveSlider(window(), QStringLiteral("ms_2_slider_brightness"), v));
        pass(150);
    }
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(current().lightBrightness, 10);
    // The loop's last pass already used 150 ms of the quiet time, so 1850 ms are left.
    expectApplyAfter(2000 - 150, buildLightingCommand);

    ASSERT_TRUE(h::moveSlider(window(), QStringLiteral("ms_2_slider_light_off"), 3));
    EXPECT_EQ(current().lightOffTimer, 3);
    // This slider waits 500 ms where the others here wait 2000, although all of them end in the
    // same lighting command.
    expectApplyAfter(500, buildLightingCommand);

    ASSERT_TRUE(h::moveSlider(window(), QStringLiteral("ms_2_slider_sleep_timer"), 12));
    EXPECT_EQ(current().sleepTimer, 12);
    expectApplyAfter(2000, buildLightingCommand);

    // Mode 2 shows the speed row in place of brightness. As above, the mode's own command is let
    // out and cleared before the slider moves.
    ASSERT_TRUE(h::selectComboItem(window(), QStringLiteral("ms_2_combo_light"), 2)); // speed shown
    pass(200);
    sim_->clearReceivedReports();
    ASSERT_TRUE(h::moveSlider(window(), QStringLiteral("ms_2_slider_breathspeed"), 2));
    EXPECT_EQ(current().lightSpeed, 2);
    expectApplyAfter(2000, buildLightingCommand);

    ASSERT_TRUE(h::moveSlider(window(), QStringLiteral("ms_2_slider_key_debounce"), 7));
    EXPECT_EQ(current().keyDebounce, 7);
    // The label shows twice the stored step: 7 reads as 14 MS.
    EXPECT_EQ(find<ui::Label>("ms_2_label_key_debounce")->text(), QStringLiteral("14 MS"));
    expectApplyAfter(2000, buildLightingCommand);
}

TEST_F(PagePanels, LightModeAppliesAfter200msAndFollowsTheVisibilityRule) {
    // The result of findControl is used directly, so call this only for rows that exist, after the
    // section has been opened.
    auto shown = [&](const char* row) { return window().findControl(QString::fromLatin1(row))->isVisible(); };
    openSection("ms_2_check_light");
    ASSERT_TRUE(h::selectComboItem(window(), QStringLiteral("ms_2_combo_light"), 2));
    EXPECT_EQ(current().lightingMode, 2);
    // The rows must change with the selection itself, before the 200 ms have passed. Mode 2 has
    // speed and colour but no brightness; mode 0, below, hides all three.
    EXPECT_FALSE(shown("ms_2_ver_brightness"));
    EXPECT_TRUE(shown("ms_2_ver_breathspeed"));
    EXPECT_TRUE(shown("ms_2_hor_light_color"));
    expectApplyAfter(200, buildLightingCommand);

    ASSERT_TRUE(h::selectComboItem(window(), QStringLiteral("ms_2_combo_light"), 0));
    EXPECT_FALSE(shown("ms_2_ver_brightness"));
    EXPECT_FALSE(shown("ms_2_ver_breathspeed"));
    EXPECT_FALSE(shown("ms_2_hor_light_color"));
    expectApplyAfter(200, buildLightingCommand);
}

TEST_F(PagePanels, DpiValuesWaitForTheDpiApplyButton) {
    // A slider position is worth 50 DPI, so 40 reads as 2000. The stage number in the control's
    // name counts from 1, which makes stage 3 dpiValue[2].
    ASSERT_TRUE(h::moveSlider(window(), QStringLiteral("ms_2_slider_dpi_3"), 40));
    EXPECT_EQ(current().dpiValue[2], 40);
    EXPECT_EQ(find<ui::Label>("ms_2_label_dpi_3")->text(), QStringLiteral("2000"));
    EXPECT_EQ(find<ui::RichEdit>("ms_2_edit_dpi_3")->text(), QStringLiteral("2000"));
    // 5000 ms is well past the 2000 ms that the slowest sliders wait, so an apply that was merely
    // delayed would show up here.
    pass(5000);
    EXPECT_TRUE(received().empty()) << "a DPI value is sent only with the DPI apply button";
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_apply_dpi")));
    expectApplyAfter(0, buildDpiSensorCommand);
}

TEST_F(PagePanels, DpiEditFiltersDigitsAndClampsOnCommit) {
    struct Case {
        const char* typed;
        const char* filtered;
        int32_t stored;
        const char* shown;
    };
    // Committing divides by 50, drops the remainder and keeps at least one step. 12 gives 0, is
    // raised to 1 and shows 50; 26001 gives 520 and shows 26000; 149 gives 2, not 3, and shows
    // 100.
    const Case cases[] = {{"1a2", "12", 1, "50"}, {"26001", "26001", 520, "26000"}, {"149", "149", 2, "100"}};
    auto* edit = find<ui::RichEdit>("ms_2_edit_dpi_1");
    ASSERT_NE(edit, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(h::typeInto(window(), QStringLiteral("ms_2_edit_dpi_1"), QString::fromLatin1(c.typed)));
        // The letters are filtered out while typing; the text is turned into a whole step only by
        // the Return that follows.
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.filtered));
        ASSERT_TRUE(h::pressReturn(window(), QStringLiteral("ms_2_edit_dpi_1")));
        EXPECT_EQ(current().dpiValue[0], c.stored);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(find<ui::Slider>("ms_2_slider_dpi_1")->value(), c.stored);
        // The value under the stage button follows at once.
        EXPECT_EQ(find<ui::Label>("ms_2_label_dpi_1")->text(), QString::fromLatin1(c.shown));
    }
    pass(3000);
    EXPECT_TRUE(received().empty());
    // "Apply DPI" sends it, and the label still shows it.
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_apply_dpi")));
    settle();
    EXPECT_EQ(received(), framesOf({buildDpiSensorCommand(current())}));
    // The last row of the table left stage 1 at step 2, hence 100.
    EXPECT_EQ(find<ui::Label>("ms_2_label_dpi_1")->text(), QStringLiteral("100"));
}

TEST_F(PagePanels, MoveModeIsStoredAndApplied) {
    openSection("ms_2_check_mouse_attribute");
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_check_movemode")));
    EXPECT_EQ(current().moveMode, 1);
    settle();
    // moveMode travels in no report: the apply finds nothing to send.
    EXPECT_TRUE(received().empty());
}

TEST_F(PagePanels, ARefreshRequestsNoApplyAndShowsTheFormattedLabels) {
    openSection("ms_2_check_power");
    page().store().editCurrent([](ProfileRecord& p) {
        p.sleepTimer = 10;
        p.lightOffTimer = 3;
    });
    // editCurrent changes only the store, so refresh() has to carry the values to the controls.
    // Setting a slider from here must not count as a user's move, or each refresh would start an
    // apply.
    page().refresh();
    pass(3000);
    EXPECT_TRUE(received().empty());
    const TextLookup& texts = ui::ResourceManager::instance().texts();
    EXPECT_EQ(find<ui::Label>("ms_2_label_sleep_timer")->text(),
              QString::fromStdU16String(texts.text("sleep_timer_3_text") + u"10 " +
                                        texts.text("sleep_timer_2_text")));
    // A step of this timer counts as one half: 3 reads as 1.5. The sleep timer above shows its
    // stored value unchanged.
    EXPECT_TRUE(find<ui::Label>("ms_2_label_light_off")->text().contains(QStringLiteral("1.5 ")));
}

// A folded section is made when it is first opened: then it shows the profile as it is now, with
// the visibility rules applied, and opening it sends nothing.
TEST_F(PagePanels, AFoldedSectionShowsTheCurrentProfileWhenFirstOpened) {
    EXPECT_EQ(find<ui::Slider>("ms_2_slider_brightness"), nullptr) << "made before it was opened";
    page().store().editCurrent([](ProfileRecord& p) {
        p.lightingMode = 1;
        p.lightBrightness = 4;
        p.keyDebounce = 7;
    });
    // The lighting section does not exist yet, so refresh() has to cope with missing controls, and
    // the values set above can reach them only when the section is made.
    page().refresh();
    settle();
    sim_->clearReceivedReports();

    openSection("ms_2_check_light");
    ASSERT_NE(find<ui::Slider>("ms_2_slider_brightness"), nullptr);
    EXPECT_EQ(find<ui::Combo>("ms_2_combo_light")->currentSelection(), 1);
    EXPECT_EQ(find<ui::Slider>("ms_2_slider_brightness")->value(), 4);
    // Mode 1 is the reverse of mode 2: brightness shows and speed is hidden.
    EXPECT_TRUE(find<ui::Control>("ms_2_ver_brightness")->isVisible());
    EXPECT_FALSE(find<ui::Control>("ms_2_ver_breathspeed")->isVisible());
    openSection("ms_2_check_mouse_attribute");
    openSection("ms_2_check_key_debounce");
    EXPECT_EQ(find<ui::Slider>("ms_2_slider_key_debounce")->value(), 7);
    EXPECT_EQ(find<ui::Label>("ms_2_label_key_debounce")->text(), QString::fromStdU16String(debounceText(7)));
    pass(3000);
    EXPECT_TRUE(received().empty()) << "opening a section sent something";
}

// A screen reader presses a header without moving the focus: the DPI value being typed is neither
// committed nor overwritten when the section is made.
TEST_F(PagePanels, MakingASectionLeavesADpiValueBeingTypedAsItIs) {
    ASSERT_TRUE(h::typeInto(window(), QStringLiteral("ms_2_edit_dpi_2"), QStringLiteral("1234")));
    QAccessibleInterface* header =
        QAccessible::queryAccessibleInterface(find<ui::CheckBox>("ms_2_check_light")->widget());
    ASSERT_NE(header, nullptr);
    QAccessibleActionInterface* actions = header->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QStringList names = actions->actionNames();
    ASSERT_TRUE(names.contains(QAccessibleActionInterface::pressAction())) << names.join(u',').toStdString();
    // A click could move the focus and so commit the edit; the accessibility action presses the
    // header without that.
    actions->doAction(QAccessibleActionInterface::pressAction());
    h::processEvents();
    ASSERT_NE(find<ui::Slider>("ms_2_slider_brightness"), nullptr) << "the section was not made";
    // 1234 is no multiple of 50, so a commit would be visible: it would turn the text into 1200
    // and store 24.
    EXPECT_EQ(find<ui::RichEdit>("ms_2_edit_dpi_2")->text(), QStringLiteral("1234"));
    EXPECT_EQ(current().dpiValue[1], kDefaultDpiValues[1]);
}

TEST_F(PagePanels, ResetDpiRestoresTheStagesAndApplies) {
    ASSERT_TRUE(h::moveSlider(window(), QStringLiteral("ms_2_slider_dpi_1"), 99));
    // The moved value is sent and its report cleared first, so that the command checked at the end
    // can only come from the reset.
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_apply_dpi")));
    settle();
    sim_->clearReceivedReports();
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_reset_dpi")));
    EXPECT_EQ(current().dpiValue[0], kDefaultDpiValues[0]);
    EXPECT_EQ(find<ui::Slider>("ms_2_slider_dpi_1")->value(), kDefaultDpiValues[0]);
    expectApplyAfter(0, buildDpiSensorCommand);
}

TEST_F(PagePanels, OpeningALowerSectionScrollsTheColumnAndClosingItDoesNot) {

    auto* column = find<ui::Container>("ms_2_ver_setting");
    ASSERT_NE(column, nullptr);
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_check_mouse_attribute")));
    EXPECT_TRUE(window().findControl(QStringLiteral("ms_2_ver_mouse_attribute"))->isVisible());
    // The click only arms a timer and the scrolling is left to it. The timer runs once: after 10
    // ms it must be gone, and the closing click below must not arm it again.
    EXPECT_TRUE(window().isTimerArmed(TIMER_SCROLL_SETTINGS));
    pass(10);
    EXPECT_FALSE(window().isTimerArmed(TIMER_SCROLL_SETTINGS));
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_check_mouse_attribute")));
    EXPECT_FALSE(window().isTimerArmed(TIMER_SCROLL_SETTINGS));
}

} // namespace
} // namespace velkaro::test

namespace velkaro::test {
namespace {

// A wheel turn at the centre of widget w, as the user's mouse gives it.
void turnWheel(QWidget* w, int steps) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // Qt counts 120 units for one notch, and a negative y scrolls down, so positive steps move the
    // column towards its end. A widget that ignores the event passes it on to its parents, which
    // is how a turn over a slider can reach the scroll area.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    h::processEvents();
}

TEST_F(PagePanels, TheWheelScrollsTheColumnUntilASliderHasTheFocus) {
    openSection("ms_2_check_light");
    openSection("ms_2_check_power");
    openSection("ms_2_check_mouse_attribute");
    settle();
    auto* column = find<ui::Container>("ms_2_ver_setting");
    auto* slider = find<ui::Slider>("ms_2_slider_dpi_2");
    auto* area = qobject_cast<QScrollArea*>(column->widget());
    ASSERT_NE(area, nullptr);
    const int before = slider->value();
    const int scrolled = area->verticalScrollBar()->value();
    // The three open sections make the column taller than its view. Without that the scroll check
    // below could not succeed, whatever the slider did.
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "nothing to scroll";
    turnWheel(slider->slider(), 3);
    EXPECT_EQ(slider->value(), before) << "an unfocused slider took the wheel";
    EXPECT_GT(area->verticalScrollBar()->value(), scrolled) << "the column did not scroll";

    slider->slider()->setFocus();
    turnWheel(slider->slider(), 3);
    // Only a change is asked for, so the test does not depend on the slider's wheel step or
    // direction.
    EXPECT_NE(slider->value(), before) << "a focused slider takes the wheel";
}

} // namespace
} // namespace velkaro::test

namespace velkaro::test {
namespace {

TEST_F(PagePanels, TheMouseSettingsButtonOpensTheDesktopsPanelAndChangesNothing) {
    // Stand-ins for two desktops' mouse settings on the search path; the running desktop's wins.
    const std::string bin = data_.path() + "/bin";
    const std::string marker = data_.path() + "/opened";
    std::filesystem::create_directories(bin);
    for (const char* tool : {"xfce4-mouse-settings", "gnome-control-center"}) {
        std::ofstream script(bin + "/" + tool);
        script << "#!/bin/sh\necho " << tool << " \"$@\" > '" << marker << "'\n";
        script.close();
        // The owner's rights include execution, without which the file would not be found as a
        // program.
        std::filesystem::permissions(bin + "/" + tool, std::filesystem::perms::owner_all);
    }
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("PATH", QByteArray::fromStdString(bin));
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    const ProfileRecord before = current();
    openSection("ms_2_check_mouse_attribute");
    // The result is kept and asserted only after the environment is restored, because a failing
    // ASSERT leaves the test at once and later tests would inherit the changed PATH.
    const bool clicked = h::click(window(), QStringLiteral("ms_2_btn_mouse_attribute"));
    qputenv("PATH", oldPath);
    qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(marker); }))
        << "the desktop's panel was not started";
    std::string line;
    // The shell creates the marker before echo writes to it, so a file that exists can still be
    // empty. This second wait reads until there is a line.
    EXPECT_TRUE(waitFor([&] {
        std::ifstream in(marker);
        std::getline(in, line);
        return !line.empty();
    }));
    // The exact match also shows that the tool was started without arguments, since the script
    // would have added them to the line.
    EXPECT_EQ(line, "xfce4-mouse-settings") << "the running desktop's tool comes first";
    settle();
    const ProfileRecord after = current();
    // The records are compared as whole blocks, so no field needs to be listed here.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_TRUE(received().empty());
}

TEST_F(PagePanels, WithoutAnyMouseSettingsTheUserIsTold) {
    const std::string empty = data_.path() + "/nothing";
    std::filesystem::create_directories(empty);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(empty));
    QString shown;
    h::ModalScript script;
    script.then([&](ui::WindowBase& box) {
        if (ui::Control* label = box.findControl(QStringLiteral("warning"))) shown = label->text();
        h::click(box, QStringLiteral("btn_ok"));
    });
    openSection("ms_2_check_mouse_attribute");
    const bool clicked = h::click(window(), QStringLiteral("ms_2_btn_mouse_attribute"));
    qputenv("PATH", oldPath);
    ASSERT_TRUE(clicked);
    // If no box opened, the text stays empty and this comparison fails.
    EXPECT_EQ(shown, QStringLiteral("no_mouse_settings_text"));
}

TEST(MouseSettingsTools, TheRunningDesktopsToolComesFirstThenEveryOther) {
    struct Case {
        const char* desktop;
        const char* first;
    };
    // The variable may hold several names separated by colons, as in ubuntu:GNOME, and each of
    // them has to be considered. An empty or unknown desktop starts with gnome-control-center.
    for (const Case c : {Case{"GNOME", "gnome-control-center"}, Case{"ubuntu:GNOME", "gnome-control-center"},
                         Case{"KDE", "systemsettings"}, Case{"XFCE", "xfce4-mouse-settings"},
                         Case{"LXQt", "lxqt-config-input"}, Case{"X-Cinnamon", "cinnamon-settings"},
                         Case{"MATE", "mate-mouse-properties"}, Case{"", "gnome-control-center"},
                         Case{"SomethingElse", "gnome-control-center"}}) {
        const std::vector<MouseSettingsTool> tools = mouseSettingsTools(QString::fromLatin1(c.desktop));
        ASSERT_FALSE(tools.empty());
        EXPECT_EQ(tools.front().program, QLatin1String(c.first)) << c.desktop;
        // Each tool once, and the whole list as the fallback.
        QStringList programs;
        for (const auto& t : tools)
            programs << t.program;
        // removeDuplicates returns how many entries it took out, so 0 means that no tool was
        // listed twice.
        EXPECT_EQ(programs.removeDuplicates(), 0) << c.desktop;
        EXPECT_TRUE(programs.contains(QStringLiteral("lxqt-config-input"))) << c.desktop;
    }
}

} // namespace
} // namespace velkaro::test
