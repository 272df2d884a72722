// SPDX-License-Identifier: GPL-3.0-or-later
// The settings panels of the page: DPI stages, lighting, power timers, the sensor's options and
// the polling rate. They share the option, section and slider tables and their handlers, which
// serve every panel alike, so they stay in one file.
#include "page/cms_2_page.h"

#include "page/cms_2_page_parts.h"
#include "page/dpi_color_wnd.h"
#include "page/mouse_settings.h"
#include "platform/debug_log.h"
#include "platform/window_messages.h"
#include "profiles/display_rules.h"
#include "ui/controls.h"
#include "ui/digit_filter.h"
#include "ui/list_control.h"
#include "ui/resource_manager.h"
#include "ui/window_base.h"
#include "ui/window_timer_service.h"

namespace velkaro {

namespace {

using page_parts::formatted;
using page_parts::fromU16;
using page_parts::kSliders;
using page_parts::SliderField;
using ui::Notification;

// The option groups: selecting option N stores N - 1 in the field and applies at once.
struct OptionGroup {
    const char* pattern; // "%1" is the option number, from 1
    int count;
    // A pointer to member, so the one loop in onSelectChanged can write whichever profile field
    // the group belongs to.
    int32_t ProfileRecord::*field;
};
// The option numbers in the layout must stay consecutive from 1. For example, "ms_2_btn_prate_4"
// stores 3 in pollingRate, the same zero-based value that kPollingCap2G4 uses.
constexpr OptionGroup kOptionGroups[] = {
    {"ms_2_option_dpi_step_%1", kDpiStages, &ProfileRecord::dpiStage},
    {"ms_2_btn_prate_%1", kPollingOptions, &ProfileRecord::pollingRate},
    {"ms_2_option_lift_of_distance_%1", 2, &ProfileRecord::liftOffDistance},
    {"ms_2_option_ripple_control_%1", 2, &ProfileRecord::rippleControl},
    {"ms_2_option_angle_snap_%1", 2, &ProfileRecord::angleSnap},
    {"ms_2_option_motion_sync_%1", 2, &ProfileRecord::motionSync},
    {"ms_2_option_wakeup_%1", 2, &ProfileRecord::wakeup},
};

// The section check boxes: the section follows the box; opening a lower one scrolls it into view.
struct Section {
    const char* checkBox;
    const char* section;
    bool scrolls;
};
// onCheckClick looks a box up by its exact name, so a check box without a row here does nothing
// when clicked, except moveMode, which is handled before the table is read.
constexpr Section kSections[] = {
    {"ms_2_check_button", "ms_2_hor_button", false},
    {"ms_2_check_profile", "ms_2_ver_profile", false},
    {"ms_2_check_power", "ms_2_ver_power", false},
    {"ms_2_check_dpi", "ms_2_ver_dpi", false},
    {"ms_2_check_light", "ms_2_ver_light", false},
    {"ms_2_check_prate", "ms_2_ver_prate", false},
    {"ms_2_check_mouse_attribute", "ms_2_ver_mouse_attribute", true},
    {"ms_2_check_power_setting", "ms_2_ver_power_setting", true},
    {"ms_2_check_lift_of_distance", "ms_2_hor_lift_of_distance", true},
    {"ms_2_check_key_debounce", "ms_2_hor_key_debounce", true},
    {"ms_2_check_ripple_control", "ms_2_hor_ripple_control", true},
    {"ms_2_check_angle_snap", "ms_2_hor_angle_snap", true},
    {"ms_2_check_motion_sync", "ms_2_hor_motion_sync", true},
    {"ms_2_check_wakeup", "ms_2_hor_wakeup", true},
};

constexpr int kLightDelayMs = 200;
// Compared with the stored pollingRate, so it counts from 0; the options at index 4 and above are
// hidden while that receiver is online.
constexpr int kPollingCap2G4 = 3; // 1000 Hz: the 2.4 GHz receiver carries no more
constexpr int kColourDialogLeftShift = 200;

} // namespace

// ---- panel rules ----

void CMS_2_Page::applyLightingRule() {
    // Hides all three rows first and then shows those the stored mode uses, so the result does not
    // depend on what an earlier mode left visible. Before the page has started there is no mode to
    // follow and the rows stay hidden.
    ui::WindowBase& w = *setup_.window;
    const char* rows[] = {"ms_2_ver_brightness", "ms_2_ver_breathspeed", "ms_2_hor_light_color"};
    for (const char* row : rows)
        if (ui::Control* c = w.findControl(QString::fromLatin1(row))) c->setVisible(false);
    if (!started_) return;
    const int32_t mode = store_->currentCopy().lightingMode;
    auto show = [&](const char* row) {
        if (ui::Control* c = w.findControl(QString::fromLatin1(row))) c->setVisible(true);
    };
    // Mode 1 has brightness and colour, mode 2 has speed and colour, and modes 3 to 11 have speed
    // alone. With any other value, such as 0, the three rows stay hidden.
    if (mode == 1) {
        show(rows[0]);
        show(rows[2]);
    } else if (mode == 2) {
        show(rows[1]);
        show(rows[2]);
    } else if (mode >= 3 && mode <= 11) {
        show(rows[1]);
    }
}

// Fits the panels to the links that are up. The polling options follow the 2.4 GHz link and need a
// started page, while the visibility of the polling and debounce sections is set in either case.
void CMS_2_Page::applyLinkPanelRules() {
    ui::WindowBase& w = *setup_.window;
    if (started_) {
        if (links_.online2G4.load() == 1) {
            for (int i = 4; i < kPollingOptions; ++i)
                if (ui::Option* o = c_.pollingRates[size_t(i)]) o->setVisible(false);
            bool lowered = false;
            // The cap is written to the profile and not just shown: a stored 5 becomes 3. When the
            // link goes away, the other branch therefore selects 3 again and not the earlier rate.
            store_->editCurrent([&](ProfileRecord& p) {
                if (p.pollingRate > kPollingCap2G4) {
                    p.pollingRate = kPollingCap2G4;
                    lowered = true;
                }
            });
            (void)lowered;
            if (store_->currentCopy().pollingRate == kPollingCap2G4 && c_.pollingRates[kPollingCap2G4])
                c_.pollingRates[kPollingCap2G4]->selected(true, false);
        } else {
            for (int i = 4; i < kPollingOptions; ++i)
                if (ui::Option* o = c_.pollingRates[size_t(i)]) o->setVisible(true);
            // The stored rate is used as an array index, so a value outside the options selects
            // nothing instead of reading past the array.
            const int32_t rate = store_->currentCopy().pollingRate;
            if (rate >= 0 && rate < kPollingOptions && c_.pollingRates[size_t(rate)])
                c_.pollingRates[size_t(rate)]->selected(true, false);
        }
    }
    // Called outside the started check on purpose of its own rule: before the start it still hides
    // the rows.
    applyLightingRule();

    auto control = [&](const char* name) { return w.findControl(QString::fromLatin1(name)); };
    auto setShown = [&](const char* name, bool shown) {
        if (ui::Control* c = control(name)) c->setVisible(shown);
    };
    // A wired, 2.4 GHz or 4K link takes precedence over Bluetooth when both are up. With no link
    // at all neither branch runs, and the sections keep the state they had.
    if (links_.wiredState.load() == 1 || links_.online2G4.load() != 0 || links_.online4K.load() != 0) {
        setShown("ms_2_check_prate", true);
        setShown("ms_2_check_key_debounce", true);
        // The polling-rate panel's frame hides with its section (below), so it comes back here.
        setShown("ms_2_panel_prate", true);
    } else if (links_.bleOnline.load() != 0) {
        // Over Bluetooth the box is unchecked as well as hidden, and its section is hidden
        // directly. When another link brings the box back, it is unchecked and so agrees with the
        // section, which stays closed until the box is clicked.
        if (auto* box = w.find<ui::CheckBox>(QStringLiteral("ms_2_check_prate"))) {
            box->setCheck(false, false);
            box->setVisible(false);
        }
        setShown("ms_2_ver_prate", false);
        setShown("ms_2_panel_prate", false);
        if (auto* box = w.find<ui::CheckBox>(QStringLiteral("ms_2_check_key_debounce"))) {
            box->setCheck(false, false);
            box->setVisible(false);
        }
        setShown("ms_2_hor_key_debounce", false);
    }
}

// Reads the values back from the store, so a caller that changes a timer must store it first. All
// three labels are rewritten whichever value changed; a label the layout lacks is skipped.
void CMS_2_Page::updateTimerLabels() {
    const ProfileRecord p = store_->currentCopy();
    const TextLookup& texts = ui::ResourceManager::instance().texts();
    if (c_.lightOffLabel) c_.lightOffLabel->setText(fromU16(lightOffTimerText(p.lightOffTimer, texts)));
    if (c_.sleepLabel) c_.sleepLabel->setText(fromU16(sleepTimerText(p.sleepTimer, texts)));
    if (c_.debounceLabel) c_.debounceLabel->setText(fromU16(debounceText(p.keyDebounce)));
}

// ---- the panels' notifications ----

void CMS_2_Page::onSelectChanged(Notification& n) {
    auto* option = qobject_cast<ui::Option*>(n.sender);
    // A notification from an option that is not selected is dropped, because it would otherwise
    // store its own number over that of the option that is.
    if (option == nullptr || !option->isSelected() || !started_) return;
    const QString name = option->name();
    // The name alone decides the field and the value: "ms_2_option_dpi_step_3" matches the first
    // group at i = 3 and stores 2 in dpiStage. A name that fits no group changes nothing.
    for (const OptionGroup& g : kOptionGroups) {
        for (int i = 1; i <= g.count; ++i) {
            if (name != formatted(g.pattern, i)) continue;
            store_->editCurrent([&](ProfileRecord& p) { p.*(g.field) = i - 1; });
            requestApply();
            return;
        }
    }
}

void CMS_2_Page::onItemSelect(Notification& n) {
    const bool isProfiles = n.sender != nullptr && n.sender == c_.profiles;
    const bool isLight = n.sender != nullptr && n.sender == c_.lightCombo;
    if (!isProfiles && !isLight) return;
    const bool suppressed = suppressNextSelection_ != 0;
    // The flag covers one selection from either list and is cleared even if the page has not
    // started, so it cannot swallow a later choice by the user. Notifications from other senders
    // return above and leave it set.
    suppressNextSelection_ = 0;
    if (suppressed || !started_) return;
    if (isProfiles) return selectProfile(int(n.wParam));
    // The row number is stored as the mode without an offset, so the order of the combo's rows
    // must match the mode numbers tested in applyLightingRule.
    store_->editCurrent([&](ProfileRecord& p) { p.lightingMode = int32_t(n.wParam); });
    // Has to follow the edit, since the rule reads the mode back from the store.
    applyLightingRule();
    requestDelayedApply(kLightDelayMs);
}

// Only the moveMode box changes the profile, and it needs a started page. The section boxes just
// show or hide parts of the page, so they work before the start and request no apply.
void CMS_2_Page::onCheckClick(Notification& n) {
    auto* box = qobject_cast<ui::CheckBox*>(n.sender);
    if (box == nullptr) return;
    if (box == c_.moveMode) {
        if (!started_) return;
        const int32_t on = box->isChecked() ? 1 : 0;
        store_->editCurrent([&](ProfileRecord& p) { p.moveMode = on; });
        return requestApply();
    }
    const QString name = box->name();
    for (const Section& s : kSections) {
        if (name != QLatin1String(s.checkBox)) continue;
        if (ui::Control* section = setup_.window->findControl(QString::fromLatin1(s.section)))
            section->setVisible(box->isChecked());
        if (s.scrolls && box->isChecked()) {
            // The scroll is left to a short timer instead of being done in this handler. Killing
            // the timer first restarts the wait when a second section is opened before it fires.
            timers_->killTimer(TIMER_SCROLL_SETTINGS);
            timers_->setTimer(TIMER_SCROLL_SETTINGS, 10);
        }
        return;
    }
}

// The DPI sliders are recognised by pointer, since their index also selects the stage, label and
// edit field. The other sliders are looked up by name in kSliders.
void CMS_2_Page::onValueChanged(Notification& n) {
    auto* slider = qobject_cast<ui::Slider*>(n.sender);
    if (slider == nullptr || !started_) return;
    const int32_t v = slider->value();
    for (int i = 0; i < kDpiStages; ++i) {
        if (slider != c_.dpiSliders[size_t(i)]) continue;
        store_->editCurrent([&](ProfileRecord& p) { p.dpiValue[i] = v; });
        // The profile keeps the slider's raw value; dpiText turns it into the number shown, so the
        // label and the edit field always get the same text.
        const QString dpi = fromU16(dpiText(v));
        if (c_.dpiLabels[size_t(i)]) c_.dpiLabels[size_t(i)]->setText(dpi);
        if (c_.dpiEdits[size_t(i)]) c_.dpiEdits[size_t(i)]->setText(dpi);
        return;
    }
    const QString name = slider->name();
    for (const SliderField& s : kSliders) {
        if (name != QLatin1String(s.slider)) continue;
        store_->editCurrent([&](ProfileRecord& p) { p.*(s.field) = v; });
        if (s.valueLabel)
            if (ui::Control* label = setup_.window->findControl(QString::fromLatin1(s.valueLabel)))
                label->setText(QString::number(v));
        // The sleep, light-off and debounce sliders have no valueLabel in the table; their
        // formatted texts are refreshed here, after the edit, because they are read from the
        // store.
        updateTimerLabels();
        // The wait comes from the slider's row: 500 ms for the light-off timer and 2000 ms for the
        // others.
        requestDelayedApply(s.applyDelayMs);
        return;
    }
}

// Only tidies the text while the user types. Nothing is stored here, so a half-typed number never
// reaches the profile; onDpiEditCommit does the storing.
void CMS_2_Page::onTextChanged(Notification& n) {
    for (ui::RichEdit* edit : c_.dpiEdits) {
        if (edit == nullptr || n.sender != edit) continue;
        ui::filterDigits(*edit);
        edit->setSel(-1, -1); // the caret goes to the end whether or not something was removed
        return;
    }
}

void CMS_2_Page::onDpiEditCommit(Notification& n) {
    if (!started_) return;
    for (int i = 0; i < kDpiStages; ++i) {
        ui::RichEdit* edit = c_.dpiEdits[size_t(i)];
        if (edit == nullptr || n.sender != edit) continue;
        const int32_t v = dpiValueFromEntry(edit->text().toStdU16String());
        store_->editCurrent([&](ProfileRecord& p) { p.dpiValue[i] = v; });
        if (c_.dpiSliders[size_t(i)]) c_.dpiSliders[size_t(i)]->setValue(v);
        // The text is written back from the stored value, so the field shows what the stage really
        // holds even where the conversion changed the number that was typed.
        edit->setText(fromU16(dpiText(v)));
        // The value under the stage button is the stage's DPI: it follows what was stored, as it
        // does for the slider, rather than keep a number the stage no longer has.
        if (c_.dpiLabels[size_t(i)]) c_.dpiLabels[size_t(i)]->setText(fromU16(dpiText(v)));
        return;
    }
}

// ---- dialogs ----

void CMS_2_Page::openColourDialog(ui::Control* button, int dpiStage) {
    if (!started_) return;
    const ProfileRecord p = store_->currentCopy();
    // A negative dpiStage means the lighting colour; from 0 up it is an index into dpiColor. The
    // same test chooses the field when the result is stored.
    const Colour stored = dpiStage < 0 ? p.lightColor : p.dpiColor[dpiStage];
    const QRect main = setup_.window->windowRect();
    // The button's position is relative to the window, so the window's corner is added to get
    // screen pixels. With the window at x = 100 and the button at 500, the dialog is asked for at
    // 400.
    const QPoint at(main.left() + button->left() - kColourDialogLeftShift, main.top() + button->bottom());
    const std::optional<uint32_t> picked =
        pickColour(displayColour(stored), at, button->pos().translated(main.topLeft()));
    if (!picked) return;
    // The dialog works with display colours, so the result is converted back with storedColour,
    // the counterpart of displayColour above. The button is painted with the unconverted value.
    store_->editCurrent([&](ProfileRecord& r) {
        if (dpiStage < 0)
            r.lightColor = storedColour(*picked);
        else
            r.dpiColor[dpiStage] = storedColour(*picked);
    });
    button->setBkColor(*picked);
    requestApply();
}

// Returns only after the modal dialog has closed; an empty result means there is no colour to
// store.
std::optional<uint32_t> CMS_2_Page::pickColour(uint32_t start, QPoint at, QRect anchor) {
    return CDpiColorWnd::pick(setup_.window, start, at, anchor);
}

void CMS_2_Page::openMouseSettings() {
    // False means that no known settings program was found or could be started, and the user is
    // then told so.
    if (!openDesktopMouseSettings()) showMessage("no_mouse_settings_text");
}

} // namespace velkaro
