// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/cms_2_page.h"

#include "buttons/ui/button_assignment.h"
#include "buttons/ui/button_labels.h"
#include "buttons/ui/cms_2_macro.h"
#include "keys/active_keyboard_layout.h"
#include "links/device_family.h"
#include "page/dpi_color_wnd.h"
#include "page/mouse_settings.h"
#include "page/profile_name_wnd.h"
#include "platform/debug_log.h"
#include "platform/window_messages.h"
#include "profiles/button_macro_sync.h"
#include "profiles/display_rules.h"
#include "profiles/profile_defaults.h"
#include "profiles/profile_files.h"
#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/digit_filter.h"
#include "ui/file_dialogs.h"
#include "ui/list_control.h"
#include "ui/menu_window.h"
#include "ui/msg_wnd.h"
#include "ui/placement.h"
#include "ui/qt_ui_sink.h"
#include "ui/resource_manager.h"
#include "ui/window_base.h"
#include "ui/window_post_target.h"
#include "ui/window_timer_service.h"

namespace velkaro {

namespace {

using ui::Notification;

QString formatted(const char* pattern, int n) {
    return QString::fromLatin1(pattern).arg(n);
}

QString fromU16(std::u16string_view s) {
    return QString::fromStdU16String(std::u16string(s));
}

// The option groups: selecting option N stores N - 1 in the field and applies at once.
struct OptionGroup {
    const char* pattern; // "%1" is the option number, from 1
    int count;
    int32_t ProfileRecord::*field;
};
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

// The sliders other than the DPI stages: field, delay of the apply, and the label they drive.
struct SliderField {
    const char* slider;
    int32_t ProfileRecord::*field;
    int applyDelayMs;
    const char* valueLabel; // shows the value beside the slider; null when a formatted label does
};
constexpr SliderField kSliders[] = {
    {"ms_2_slider_brightness", &ProfileRecord::lightBrightness, 2000, "ms_2_label_brightness"},
    {"ms_2_slider_breathspeed", &ProfileRecord::lightSpeed, 2000, "ms_2_label_breathspeed"},
    {"ms_2_slider_sleep_timer", &ProfileRecord::sleepTimer, 2000, nullptr},
    {"ms_2_slider_light_off", &ProfileRecord::lightOffTimer, 500, nullptr},
    {"ms_2_slider_key_debounce", &ProfileRecord::keyDebounce, 2000, nullptr},
};

constexpr int kLightDelayMs = 200;
constexpr int kPollingCap2G4 = 3; // 1000 Hz: the 2.4 GHz receiver carries no more
constexpr int kColourDialogLeftShift = 200;

} // namespace

CMS_2_Page::CMS_2_Page() = default;

CMS_2_Page::~CMS_2_Page() {
    teardown();
}

void CMS_2_Page::setUp(Setup setup) {
    setup_ = std::move(setup);
    const TextLookup& texts = ui::ResourceManager::instance().texts();
    store_ = std::make_unique<SettingsStore>(setup_.dataFolder, texts);
    macros_ = std::make_unique<MacroStore>(setup_.dataFolder, texts);
    sink_ = std::make_unique<ui::QtUiSink>(*setup_.window, [this](const UiEffect& e) { onCoreEffect(e); });
    decoder_ = std::make_unique<StatusDecoder>(*store_, links_, *sink_);
    Clock& pacing = setup_.pacing ? *setup_.pacing : SystemClock::instance();
    sender_ = std::make_unique<CommandSender>(links_, pacing);
    worker_ = std::make_unique<ApplyWorker>(*store_, *sender_, links_, *sink_, pacing);
    timers_ = std::make_unique<ui::WindowTimerService>(*setup_.window);
    // A driver report that can no longer reach the window still owns its buffer.
    windowPost_ =
        std::make_unique<ui::WindowPostTarget>(*setup_.window, [](uint32_t msg, uintptr_t w, intptr_t) {
            if (msg == WM_DRIVER_REPORT) freeDriverReport(w);
        });
    driver_ = std::make_unique<DriverLink>(links_, *decoder_, *timers_, *sink_, *windowPost_->target(),
                                           driverHooks());
    if (setup_.driverEntries) driver_->useEntries(*setup_.driverEntries);
    BleGatt* gatt = setup_.bleGatt;
    if (gatt == nullptr) {
        noBleGatt_ = std::make_unique<NoBleGatt>();
        gatt = noBleGatt_.get();
    }
    ble_ = std::make_unique<BleLink>(*gatt, *setup_.hid, links_, *timers_, *sink_, *decoder_);
    sender_->setWiredWrite(driver_->wiredWrite());
    sender_->setBleWrite(ble_->writer());

    setMessageHandler(QStringLiteral("click"), [this](Notification& n) { onClick(n); });
    setMessageHandler(QStringLiteral("selectchanged"), [this](Notification& n) { onSelectChanged(n); });
    setMessageHandler(QStringLiteral("itemselect"), [this](Notification& n) { onItemSelect(n); });
    setMessageHandler(QStringLiteral("checkclick"), [this](Notification& n) { onCheckClick(n); });
    setMessageHandler(QStringLiteral("killfocus"), [this](Notification& n) { onDpiEditCommit(n); });
    setMessageHandler(QStringLiteral("return"), [this](Notification& n) { onDpiEditCommit(n); });
    setMessageHandler(QStringLiteral("valuechanged"), [this](Notification& n) { onValueChanged(n); });
    setMessageHandler(QStringLiteral("textchanged"), [this](Notification& n) { onTextChanged(n); });
    for (const char* idle : {"timer", "mouseenter", "mouseleave", "setfocus"})
        setMessageHandler(QString::fromLatin1(idle), [](Notification&) {});
}

UiSink& CMS_2_Page::uiSink() {
    return *sink_;
}

void CMS_2_Page::lookUpControls() {
    ui::WindowBase& w = *setup_.window;
    for (int i = 0; i < kKeyButtons; ++i)
        c_.keys[size_t(i)] = w.find<ui::Button>(formatted("ms_2_btn_key_%1", i + 1));
    c_.macroButton = w.find<ui::Button>(QStringLiteral("ms_2_btn_macro"));
    c_.profiles = w.find<ui::List>(QStringLiteral("ms_2_list_profile"));
    c_.profileAdd = w.findControl(QStringLiteral("ms_2_profile_add_btn"));
    c_.profileDelete = w.findControl(QStringLiteral("ms_2_profile_delete_btn"));
    c_.profileRename = w.findControl(QStringLiteral("ms_2_profile_rename_btn"));
    c_.profileImport = w.findControl(QStringLiteral("ms_2_profile_import_btn"));
    c_.profileExport = w.findControl(QStringLiteral("ms_2_profile_export_btn"));
    c_.profileReset = w.findControl(QStringLiteral("ms_2_profile_reset_btn"));
    c_.reset = w.findControl(QStringLiteral("ms_2_btn_reset"));
    c_.apply = w.findControl(QStringLiteral("ms_2_apply_btn"));
    c_.applyDpi = w.findControl(QStringLiteral("ms_2_btn_apply_dpi"));
    c_.resetDpi = w.findControl(QStringLiteral("ms_2_btn_reset_dpi"));
    c_.mouseAttribute = w.findControl(QStringLiteral("ms_2_btn_mouse_attribute"));
    c_.lightColour = w.findControl(QStringLiteral("ms_2_btn_light_color"));
    for (int i = 0; i < kDpiStages; ++i) {
        const size_t s = size_t(i);
        c_.dpiSliders[s] = w.find<ui::Slider>(formatted("ms_2_slider_dpi_%1", i + 1));
        c_.dpiLabels[s] = w.find<ui::Label>(formatted("ms_2_label_dpi_%1", i + 1));
        c_.dpiEdits[s] = w.find<ui::RichEdit>(formatted("ms_2_edit_dpi_%1", i + 1));
        c_.dpiStageOptions[s] = w.find<ui::Option>(formatted("ms_2_option_dpi_step_%1", i + 1));
        c_.dpiColours[s] = w.find<ui::Button>(formatted("ms_2_btn_dpi_color_%1", i + 1));
    }
    c_.lightCombo = w.find<ui::Combo>(QStringLiteral("ms_2_combo_light"));
    c_.brightness = w.find<ui::Slider>(QStringLiteral("ms_2_slider_brightness"));
    c_.speed = w.find<ui::Slider>(QStringLiteral("ms_2_slider_breathspeed"));
    for (int i = 0; i < kPollingOptions; ++i)
        c_.pollingRates[size_t(i)] = w.find<ui::Option>(formatted("ms_2_btn_prate_%1", i + 1));
    c_.sleepTimer = w.find<ui::Slider>(QStringLiteral("ms_2_slider_sleep_timer"));
    c_.lightOff = w.find<ui::Slider>(QStringLiteral("ms_2_slider_light_off"));
    c_.debounce = w.find<ui::Slider>(QStringLiteral("ms_2_slider_key_debounce"));
    c_.sleepLabel = w.find<ui::Label>(QStringLiteral("ms_2_label_sleep_timer"));
    c_.lightOffLabel = w.find<ui::Label>(QStringLiteral("ms_2_label_light_off"));
    c_.debounceLabel = w.find<ui::Label>(QStringLiteral("ms_2_label_key_debounce"));
    c_.moveMode = w.find<ui::CheckBox>(QStringLiteral("ms_2_check_movemode"));
    c_.settingsColumn = w.find<ui::Container>(QString::fromLatin1(kSettingsColumn));
}

void CMS_2_Page::init() {
    lookUpControls();
    worker_->start();
    startWiredLink();
    // A Bluetooth LE mouse paired with the system shows itself as a HID device.
    ble_->detectAtInit(setup_.hidInitialised);
    setup_.window->postMessage(WM_LINK_STATE_CHANGED);
}

void CMS_2_Page::start() {
    store_->setFullApplyPending();
    const SettingsLoadReport report = store_->loadSettings();
    if (report.keptDamagedFile)
        debugLog("settings file unusable, kept as " + report.damagedFilePath + "; starting with defaults");
    const MacroLoadReport macroReport = macros_->loadMacros();
    if (macroReport.keptDamagedFile) debugLog("macro file unusable, kept as " + macroReport.damagedFilePath);
    fillProfileList();
    store_->copyCurrentToLastApplied();
    startBle(links_.bleOnline.load() != 0);
    started_ = true;
    refresh();
}

void CMS_2_Page::fillProfileList() {
    if (!c_.profiles) return;
    c_.profiles->removeAll();
    for (const std::u16string& name : store_->profileNames())
        c_.profiles->addTextItem(fromU16(name), kProfileRowHeight);
    c_.profiles->selectItem(store_->currentProfile(), false);
}

void CMS_2_Page::attachFamilies(DeviceFamilies& families) {
    const ApplyActivity& activity = worker_->activity();
    events_ =
        std::make_unique<DeviceEvents>(families, links_, *timers_, *sink_, activity, deviceEventHooks());
}

void CMS_2_Page::teardown() {
    if (tornDown_ || !worker_) return;
    tornDown_ = true;
    if (keyMenu_) keyMenu_.reset();
    // The driver library closes before the worker stops; an apply still running may write to it
    // and is refused there. Bluetooth LE goes after the worker, which may still be writing to it.
    driver_->teardown();
    worker_->stop();
    sender_->setBleWrite({});
    if (events_) events_->setHooks({});
    ble_.reset(); // notifications off before the decoder they feed goes
    saveStores();
}

void CMS_2_Page::onWindowDestroyed() {
    keyMenu_.reset();
    c_ = Controls{};
}

void CMS_2_Page::saveStores() {
    if (!started_) return;
    if (!store_->saveIfChanged()) debugLog("settings could not be saved to " + store_->settingsPath());
    if (!macros_->saveIfChanged()) debugLog("macros could not be saved to " + macros_->macroPath());
}

// ---- applies ----

void CMS_2_Page::requestApply() {
    setup_.window->postMessage(WM_APPLY_NOW);
}

void CMS_2_Page::requestDelayedApply(int ms) {
    timers_->killTimer(TIMER_APPLY_DELAY);
    timers_->setTimer(TIMER_APPLY_DELAY, ms);
}

void CMS_2_Page::forwardApplyNow(uintptr_t wParam, intptr_t lParam) {
    worker_->forwardApplyNow(wParam, lParam);
}

bool CMS_2_Page::onTimer(int id) {
    if (onLinkTimer(id)) return true;
    return events_ && events_->onTimer(id);
}

void CMS_2_Page::onDeviceChange(const DeviceChange& change) {
    if (events_) events_->onDeviceChange(change);
}

void CMS_2_Page::onCoreEffect(const UiEffect& effect) {
    switch (effect.kind) {
    case UiEffect::Kind::ApplyLinkPanelRules:
        applyLinkPanelRules();
        break;
    case UiEffect::Kind::RefreshPanels:
        refresh();
        break;
    case UiEffect::Kind::ApplyLightingRule:
        applyLightingRule();
        break;
    default:
        break;
    }
}

// ---- refresh and panel rules ----

void CMS_2_Page::applyLightingRule() {
    ui::WindowBase& w = *setup_.window;
    const char* rows[] = {"ms_2_ver_brightness", "ms_2_ver_breathspeed", "ms_2_hor_light_color"};
    for (const char* row : rows)
        if (ui::Control* c = w.findControl(QString::fromLatin1(row))) c->setVisible(false);
    if (!started_) return;
    const int32_t mode = store_->currentCopy().lightingMode;
    auto show = [&](const char* row) {
        if (ui::Control* c = w.findControl(QString::fromLatin1(row))) c->setVisible(true);
    };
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

void CMS_2_Page::applyLinkPanelRules() {
    ui::WindowBase& w = *setup_.window;
    if (started_) {
        if (links_.online2G4.load() == 1) {
            for (int i = 4; i < kPollingOptions; ++i)
                if (ui::Option* o = c_.pollingRates[size_t(i)]) o->setVisible(false);
            bool lowered = false;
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
            const int32_t rate = store_->currentCopy().pollingRate;
            if (rate >= 0 && rate < kPollingOptions && c_.pollingRates[size_t(rate)])
                c_.pollingRates[size_t(rate)]->selected(true, false);
        }
    }
    applyLightingRule();

    auto control = [&](const char* name) { return w.findControl(QString::fromLatin1(name)); };
    auto setShown = [&](const char* name, bool shown) {
        if (ui::Control* c = control(name)) c->setVisible(shown);
    };
    if (links_.wiredState.load() == 1 || links_.online2G4.load() != 0 || links_.online4K.load() != 0) {
        setShown("ms_2_check_prate", true);
        setShown("ms_2_check_key_debounce", true);
        // The polling-rate panel's frame hides with its section (below), so it comes back here.
        setShown("ms_2_panel_prate", true);
    } else if (links_.bleOnline.load() != 0) {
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

void CMS_2_Page::updateTimerLabels() {
    const ProfileRecord p = store_->currentCopy();
    const TextLookup& texts = ui::ResourceManager::instance().texts();
    if (c_.lightOffLabel) c_.lightOffLabel->setText(fromU16(lightOffTimerText(p.lightOffTimer, texts)));
    if (c_.sleepLabel) c_.sleepLabel->setText(fromU16(sleepTimerText(p.sleepTimer, texts)));
    if (c_.debounceLabel) c_.debounceLabel->setText(fromU16(debounceText(p.keyDebounce)));
}

void CMS_2_Page::refresh() {
    applyLinkPanelRules();
    if (!started_) return;
    ui::WindowBase& w = *setup_.window;
    const ProfileRecord p = store_->currentCopy();
    auto selectOption = [&](const char* pattern, int32_t index) {
        if (auto* o = w.find<ui::Option>(formatted(pattern, index + 1))) o->selected(true, false);
    };
    selectOption("ms_2_option_dpi_step_%1", p.dpiStage);
    for (int i = 0; i < kDpiStages; ++i) {
        const size_t s = size_t(i);
        const QString dpi = fromU16(dpiText(p.dpiValue[i]));
        if (c_.dpiSliders[s]) c_.dpiSliders[s]->setValue(p.dpiValue[i]);
        if (c_.dpiLabels[s]) c_.dpiLabels[s]->setText(dpi);
        if (c_.dpiEdits[s]) c_.dpiEdits[s]->setText(dpi);
        if (c_.dpiColours[s]) c_.dpiColours[s]->setBkColor(displayColour(p.dpiColor[i]));
    }
    if (c_.lightCombo) c_.lightCombo->selectItem(p.lightingMode, false);
    if (c_.brightness) c_.brightness->setValue(p.lightBrightness);
    if (c_.speed) c_.speed->setValue(p.lightSpeed);
    for (const SliderField& s : kSliders)
        if (s.valueLabel)
            if (ui::Control* label = w.findControl(QString::fromLatin1(s.valueLabel)))
                label->setText(QString::number(p.*(s.field)));
    if (c_.lightColour) c_.lightColour->setBkColor(displayColour(p.lightColor));
    selectOption("ms_2_btn_prate_%1", p.pollingRate);
    selectOption("ms_2_option_lift_of_distance_%1", p.liftOffDistance);
    selectOption("ms_2_option_ripple_control_%1", p.rippleControl);
    selectOption("ms_2_option_angle_snap_%1", p.angleSnap);
    selectOption("ms_2_option_motion_sync_%1", p.motionSync);
    if (c_.lightOff) c_.lightOff->setValue(p.lightOffTimer);
    if (c_.sleepTimer) c_.sleepTimer->setValue(p.sleepTimer);
    if (c_.debounce) c_.debounce->setValue(p.keyDebounce);
    updateTimerLabels();
    selectOption("ms_2_option_wakeup_%1", p.wakeup);
    relabelButtons();
}

void CMS_2_Page::relabelButtons() {
    const ProfileRecord p = store_->currentCopy();
    for (int i = 0; i < kKeyButtons; ++i)
        labelButton(i, p);
}

// ---- notifications ----

void CMS_2_Page::onClick(Notification& n) {
    ui::Control* s = n.sender;
    if (s == nullptr) return;
    if (s == c_.profileAdd) return addProfile();
    if (s == c_.profileDelete) return deleteProfile();
    if (s == c_.profileRename) return renameProfile();
    if (s == c_.profileImport) return importProfile();
    if (s == c_.profileExport) return exportProfile();
    if (s == c_.apply || s == c_.applyDpi) return requestApply();
    if (s == c_.resetDpi) {
        store_->editCurrent([](ProfileRecord& p) { resetDpiDefaults(p); });
        refresh();
        return requestApply();
    }
    if (s == c_.mouseAttribute) return openMouseSettings();
    if (s == c_.profileReset || s == c_.reset) return resetProfile();
    if (s == c_.lightColour) return openColourDialog(s, -1);
    if (s == c_.macroButton) return openMacroEditor();
    for (int i = 0; i < kDpiStages; ++i)
        if (s == c_.dpiColours[size_t(i)]) return openColourDialog(s, i);
    for (int i = 0; i < kAssignableKeyButtons; ++i)
        if (s == c_.keys[size_t(i)]) return openKeyMenu(i);
}

void CMS_2_Page::onSelectChanged(Notification& n) {
    auto* option = qobject_cast<ui::Option*>(n.sender);
    if (option == nullptr || !option->isSelected() || !started_) return;
    const QString name = option->name();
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
    suppressNextSelection_ = 0;
    if (suppressed || !started_) return;
    if (isProfiles) return selectProfile(int(n.wParam));
    store_->editCurrent([&](ProfileRecord& p) { p.lightingMode = int32_t(n.wParam); });
    applyLightingRule();
    requestDelayedApply(kLightDelayMs);
}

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
            timers_->killTimer(TIMER_SCROLL_SETTINGS);
            timers_->setTimer(TIMER_SCROLL_SETTINGS, 10);
        }
        return;
    }
}

void CMS_2_Page::onValueChanged(Notification& n) {
    auto* slider = qobject_cast<ui::Slider*>(n.sender);
    if (slider == nullptr || !started_) return;
    const int32_t v = slider->value();
    for (int i = 0; i < kDpiStages; ++i) {
        if (slider != c_.dpiSliders[size_t(i)]) continue;
        store_->editCurrent([&](ProfileRecord& p) { p.dpiValue[i] = v; });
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
        updateTimerLabels();
        requestDelayedApply(s.applyDelayMs);
        return;
    }
}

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
        edit->setText(fromU16(dpiText(v)));
        return;
    }
}

// ---- profile list ----

void CMS_2_Page::selectProfile(int position) {
    if (!store_->selectProfile(position)) return;
    refresh();
    store_->setFullApplyPending();
    requestApply();
}

void CMS_2_Page::addProfile() {
    const std::optional<std::u16string> name = askProfileName("profile_name_1_text", false);
    if (!name) return;
    ProfileRecord record = newProfileRecord();
    copyToField(record.name, *name);
    const int position = store_->appendProfile(record);
    if (c_.profiles) {
        c_.profiles->addTextItem(fromU16(*name), kProfileRowHeight);
        c_.profiles->selectItem(position, true);
    } else {
        selectProfile(position);
    }
}

void CMS_2_Page::deleteProfile() {
    if (store_->profileCount() < 2) return showMessage("one_profile_text");
    if (!confirm("delete_profile_text")) return;
    const int c = store_->currentProfile();
    if (!store_->removeProfile(c)) return;
    if (c_.profiles) {
        c_.profiles->removeAt(c);
        const int next = c < c_.profiles->count() ? c : c - 1;
        c_.profiles->selectItem(next, true);
    } else {
        selectProfile(store_->currentProfile());
    }
}

void CMS_2_Page::renameProfile() {
    const std::optional<std::u16string> name = askProfileName("profile_name_2_text", true);
    if (!name) return;
    if (!store_->renameCurrent(*name)) return;
    if (c_.profiles) c_.profiles->setItemText(store_->currentProfile(), fromU16(*name));
    if (!store_->saveSettings()) showMessage("save_failed_text");
}

void CMS_2_Page::resetProfile() {
    if (!confirm("restore_text")) return;
    store_->editCurrent([](ProfileRecord& p) { resetProfileDefaults(p); });
    refresh();
    store_->setFullApplyPending();
    requestApply();
}

namespace {
ui::FileDialogRequest profileFileRequest(const char* titleKey) {
    ui::FileDialogRequest r;
    r.title = ui::ResourceManager::instance().text(QString::fromLatin1(titleKey));
    r.filterName = QStringLiteral("Profile Flie");
    r.patterns = QStringLiteral("*.pro *.PRO");
    return r;
}
} // namespace

void CMS_2_Page::exportProfile() {
    ui::FileDialogRequest request = profileFileRequest("export_profile_title_text");
    request.defaultSuffix = QStringLiteral("pro");
    const std::optional<QString> path =
        ui::FileDialogs::current().saveFile(setup_.window->nativeWindow(), request);
    if (!path) return;
    const FileResult result = velkaro::exportProfile(path->toStdString(), store_->currentCopy());
    if (!result.ok()) {
        debugLog("profile export failed: " + result.message);
        showMessage("export_failed_text");
    }
}

void CMS_2_Page::importProfile() {
    const std::optional<QString> path = ui::FileDialogs::current().openFile(
        setup_.window->nativeWindow(), profileFileRequest("import_profile_title_text"));
    if (!path) return;
    const ProfileImportResult result = velkaro::importProfile(path->toStdString(), *store_, *macros_);
    if (!result.ok()) {
        debugLog("profile import failed: " + result.message);
        return showMessage("import_failed_text");
    }
    if (!result.macrosSaved) showMessage("save_failed_text");
    if (c_.profiles) {
        c_.profiles->addTextItem(fromU16(result.name), kProfileRowHeight);
        c_.profiles->selectItem(result.position, true);
    } else {
        selectProfile(result.position);
    }
}

void CMS_2_Page::showMessage(const char* messageKey) {
    CMsgWnd::inform(setup_.window, QStringLiteral("warning_title_text"), QString::fromLatin1(messageKey));
}

bool CMS_2_Page::confirm(const char* messageKey) {
    return CMsgWnd::run(setup_.window, QStringLiteral("warning_title_text"),
                        QString::fromLatin1(messageKey)) == 1;
}

// ---- dialogs and menus ----

void CMS_2_Page::openColourDialog(ui::Control* button, int dpiStage) {
    if (!started_) return;
    const ProfileRecord p = store_->currentCopy();
    const Colour stored = dpiStage < 0 ? p.lightColor : p.dpiColor[dpiStage];
    const QRect main = setup_.window->windowRect();
    const QPoint at(main.left() + button->left() - kColourDialogLeftShift, main.top() + button->bottom());
    const std::optional<uint32_t> picked =
        pickColour(displayColour(stored), at, button->pos().translated(main.topLeft()));
    if (!picked) return;
    store_->editCurrent([&](ProfileRecord& r) {
        if (dpiStage < 0)
            r.lightColor = storedColour(*picked);
        else
            r.dpiColor[dpiStage] = storedColour(*picked);
    });
    button->setBkColor(*picked);
    requestApply();
}

void CMS_2_Page::openKeyMenu(int key) {
    ui::Control* button = c_.keys[size_t(key)];
    if (button == nullptr) return;
    keyMenuIndex_ = key;
    keyMenu_.reset();
    const QRect main = setup_.window->windowRect();
    QPoint at(main.left() + button->right(), main.top() + button->top());
    keyMenu_ = ui::MenuWindow::open(setup_.window->manager(), QStringLiteral("MS/MS_2/ms_2_menu.xml"), at);
    if (!keyMenu_) return;
    const int n = keyMenu_->visibleItemCount();
    const int height = n * ui::kMenuRowHeight + 2 * ui::kMenuFrame;
    const QRect screen = ui::WindowBase::screenRect(at);
    if (at.y() + height >= screen.bottom() + 1) {
        at.setY(main.top() + button->top() - height + 25);
        keyMenu_->moveTo(at);
        keyMenu_->fitSize();
    }
    // Where that still passes an edge of the usable screen (a short screen, a large scale, a
    // panel), the menu flips to the button's other side, shifts, and scrolls if taller.
    const QRect anchor = button->pos().translated(main.topLeft());
    keyMenu_->keepInside(ui::availableArea(anchor), anchor);
}

void CMS_2_Page::onMenuCommand(const QString& itemName) {
    if (!started_) return;
    if (assignButton(keyMenuIndex_, itemName)) {
        relabelButtons();
        requestApply();
    }
}

void CMS_2_Page::openMacroEditor() {
    if (!started_) return;
    runMacroEditor();
    if (syncButtonMacros(*store_, *macros_)) {
        relabelButtons();
        requestApply();
    }
}

// ---- links ----

void CMS_2_Page::startWiredLink() {
    driver_->start();
}

bool CMS_2_Page::onLinkTimer(int id) {
    return driver_ && driver_->onTimer(id);
}

void CMS_2_Page::onDriverState(uintptr_t wParam) {
    if (driver_) driver_->onDriverState(wParam);
}

void CMS_2_Page::onDriverReport(uintptr_t wParam) {
    if (driver_)
        driver_->onDriverReport(wParam);
    else
        freeDriverReport(wParam);
}

void CMS_2_Page::startBle(bool present) {
    ble_->init(present ? 1 : 0);
}

DeviceEvents::Hooks CMS_2_Page::deviceEventHooks() {
    return ble_->hooks();
}

DriverLink::Hooks CMS_2_Page::driverHooks() {
    DriverLink::Hooks hooks;
    hooks.resetChargeRing = [this] {
        if (events_) events_->resetChargeRing();
    };
    return hooks;
}

// ---- dialogs ----

std::optional<std::u16string> CMS_2_Page::askProfileName(const char* promptKey, bool renaming) {
    (void)promptKey; // each of the two uses has its own prompt
    return renaming ? CMS_2_ProfileName::askRenamedProfileName(setup_.window, *store_)
                    : CMS_2_ProfileName::askNewProfileName(setup_.window, *store_);
}

std::optional<uint32_t> CMS_2_Page::pickColour(uint32_t start, QPoint at, QRect anchor) {
    return CDpiColorWnd::pick(setup_.window, start, at, anchor);
}

void CMS_2_Page::labelButton(int index, const ProfileRecord& profile) {
    velkaro::labelButton(setup_.window->manager(), index, profile);
}

bool CMS_2_Page::assignButton(int key, const QString& itemName) {
    return assignButtonFunction(*store_, *macros_, key, itemName, setup_.window, setup_.hooks);
}

void CMS_2_Page::runMacroEditor() {
    CMS_2_Macro::run(setup_.window, *macros_, setup_.hooks ? *setup_.hooks : HookEntryTable{},
                     activeKeyboardLayout());
}

void CMS_2_Page::openMouseSettings() {
    if (!openDesktopMouseSettings()) showMessage("no_mouse_settings_text");
}

} // namespace velkaro
