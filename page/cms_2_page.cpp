// SPDX-License-Identifier: GPL-3.0-or-later
// The page controller: what the page owns is built and wired here, the notifications are
// dispatched to the panels' handlers, and the links start and stop with the page. The panels
// live in cms_2_page_panels.cpp, the profile list in cms_2_page_profiles.cpp and the key
// buttons in cms_2_page_keys.cpp.
#include "page/cms_2_page.h"

#include "links/device_family.h"
#include "page/cms_2_page_parts.h"
#include "platform/debug_log.h"
#include "platform/window_messages.h"
#include "profiles/display_rules.h"
#include "profiles/profile_defaults.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/menu_window.h"
#include "ui/msg_wnd.h"
#include "ui/qt_ui_sink.h"
#include "ui/resource_manager.h"
#include "ui/window_base.h"
#include "ui/window_post_target.h"
#include "ui/window_timer_service.h"

#include <QMetaObject>

#include <cstdio>

namespace velkaro {

namespace {

using page_parts::formatted;
using page_parts::fromU16;
using page_parts::kSliders;
using page_parts::SliderField;
using ui::Notification;

} // namespace

// Builds nothing: the owned parts stay null until setUp, and teardown reads a null worker_ as a
// page that was never set up.
CMS_2_Page::CMS_2_Page() = default;

// Stops the links and the worker while the members they refer to still exist. After an explicit
// teardown the second call returns at once.
CMS_2_Page::~CMS_2_Page() {
    teardown();
}

// Builds the parts in the order of their dependencies, since each constructor takes references to
// parts made before it: the decoder needs the store and the sink, the worker needs the sender as
// well. setup.window and setup.hid are dereferenced without a check and must not be null.
void CMS_2_Page::setUp(Setup setup) {
    setup_ = std::move(setup);
    const TextLookup& texts = ui::ResourceManager::instance().texts();
    store_ = std::make_unique<SettingsStore>(setup_.dataFolder, texts);
    macros_ = std::make_unique<MacroStore>(setup_.dataFolder, texts);
    sink_ = std::make_unique<ui::QtUiSink>(*setup_.window, [this](const UiEffect& e) { onCoreEffect(e); });
    decoder_ = std::make_unique<StatusDecoder>(*store_, links_, *sink_);
    // The sender and the worker share one clock, so a clock given in the setup paces both.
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
    // The sender is made before the two links because the worker needs it, so it receives their
    // write functions only here.
    sender_->setWiredWrite(driver_->wiredWrite());
    sender_->setBleWrite(ble_->writer());

    setMessageHandler(QStringLiteral("click"), [this](Notification& n) { onClick(n); });
    setMessageHandler(QStringLiteral("selectchanged"), [this](Notification& n) { onSelectChanged(n); });
    setMessageHandler(QStringLiteral("itemselect"), [this](Notification& n) { onItemSelect(n); });
    setMessageHandler(QStringLiteral("checkclick"), [this](Notification& n) { onCheckClick(n); });
    // Leaving a DPI edit and pressing return in it commit the typed value through the same
    // handler.
    setMessageHandler(QStringLiteral("killfocus"), [this](Notification& n) { onDpiEditCommit(n); });
    setMessageHandler(QStringLiteral("return"), [this](Notification& n) { onDpiEditCommit(n); });
    setMessageHandler(QStringLiteral("valuechanged"), [this](Notification& n) { onValueChanged(n); });
    setMessageHandler(QStringLiteral("textchanged"), [this](Notification& n) { onTextChanged(n); });
    // A section opened for the first time was only just made: it shows the current profile and
    // the rules of the links online like the rest of the page.
    setMessageHandler(QStringLiteral("childrenmade"), [this](Notification&) { onSectionMade(); });
    for (const char* idle : {"timer", "mouseenter", "mouseleave", "setfocus"})
        setMessageHandler(QString::fromLatin1(idle), [](Notification&) {});
}

// Valid only after setUp, which makes the sink.
UiSink& CMS_2_Page::uiSink() {
    return *sink_;
}

// Refills the pointers in c_ by control name. Names count from 1 and arrays from 0, so keys[0] is
// ms_2_btn_key_1 and keys[17] is ms_2_btn_key_18. Controls in a section that is not made yet are
// not found, which is why this runs again from onSectionMade and why users of c_ test for null.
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
    c_.profileApps = w.findControl(QStringLiteral("ms_2_profile_app_btn"));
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

// Needs setUp first. It runs before start, which reads the Bluetooth LE flag after the detection
// made here.
void CMS_2_Page::init() {
    lookUpControls();
    worker_->start();
    startWiredLink();
    // A Bluetooth LE mouse paired with the system shows itself as a HID device.
    ble_->detectAtInit(setup_.hidInitialised);
    setup_.window->postMessage(WM_LINK_STATE_CHANGED);
}

void CMS_2_Page::start() {
    // Made before anything that can fail below, because tellLater drops its message while this
    // object is missing.
    tellContext_ = std::make_unique<QObject>();
    store_->setSaveFailureListener([this] { tellLater("save_failed_text", store_->saveError()); });
    macros_->setSaveFailureListener([this] { tellLater("macro_save_failed_text", macros_->saveError()); });
    store_->setFullApplyPending();
    const SettingsLoadReport report = store_->loadSettings();
    // A damaged file does not stop the start: the page goes on, and the user is told where the
    // file was kept.
    if (report.keptDamagedFile) {
        debugLog("settings file unusable, kept as " + report.damagedFilePath + "; starting with defaults");
        tellLater("settings_kept_aside_text", report.damagedFilePath);
    }
    const MacroLoadReport macroReport = macros_->loadMacros();
    if (macroReport.keptDamagedFile) {
        debugLog("macro file unusable, kept as " + macroReport.damagedFilePath);
        tellLater("macros_kept_aside_text", macroReport.damagedFilePath);
    }
    fillProfileList();
    // Done after the load, so the last applied record begins equal to the loaded profile and not
    // to what the store held before.
    store_->copyCurrentToLastApplied();
    startBle(links_.bleOnline.load() != 0);
    // Must come before refresh, which otherwise returns after the link rules and shows no profile.
    // It also allows saveStores to write.
    started_ = true;
    refresh();
}

// Call after setUp, as it uses the worker's activity and the hooks of ble_. Until then events_ is
// null, and device changes are dropped.
void CMS_2_Page::attachFamilies(DeviceFamilies& families) {
    const ApplyActivity& activity = worker_->activity();
    events_ =
        std::make_unique<DeviceEvents>(families, links_, *timers_, *sink_, activity, deviceEventHooks());
}

// Runs once, and does nothing on a page that was never set up. tornDown_ is set first so that the
// save at the end reports failures without a window and queued message boxes do nothing.
void CMS_2_Page::teardown() {
    if (tornDown_ || !worker_) return;
    tornDown_ = true;
    if (keyMenu_) keyMenu_.reset();
    // The driver library closes before the worker stops; an apply still running may write to it
    // and is refused there. Bluetooth LE goes after the worker, which may still be writing to it.
    driver_->teardown();
    worker_->stop();
    // The write function came from ble_, as did the hooks cleared next. Both go before ble_ is
    // destroyed, because sender_ and events_ live on and would otherwise keep calls into a dead
    // object.
    sender_->setBleWrite({});
    if (events_) events_->setHooks({});
    ble_.reset(); // notifications off before the decoder they feed goes
    saveStores();
}

// Resets every control pointer to null, so a refresh that still arrives skips those controls
// through its null checks instead of touching deleted ones.
void CMS_2_Page::onWindowDestroyed() {
    keyMenu_.reset();
    c_ = Controls{};
}

// Does nothing before start has loaded the stores, so a page that ends early does not write over
// the files with contents that were never loaded. The two stores are saved independently: a
// failure of the settings does not keep the macros from being written.
void CMS_2_Page::saveStores() {
    if (!started_) return;
    // At the end no window is left to tell it: standard error and the desktop are.
    auto tell = [this](const char* key, const std::string& cause) {
        debugLog(cause);
        // While the page is live the failure becomes a queued message box; the lines below serve
        // only the save made by teardown.
        if (!tornDown_) return tellLater(key, cause);
        std::fprintf(stderr, "velkaro: %s\n", cause.c_str());
        if (setup_.notifyDesktop) {
            auto& resources = ui::ResourceManager::instance();
            setup_.notifyDesktop(resources.text(QStringLiteral("mouse_name_text")),
                                 resources.text(QString::fromLatin1(key)) + QLatin1Char('\n') +
                                     QString::fromStdString(cause));
        }
    };
    if (tornDown_) {
        // The queued boxes will never run; the listeners would only queue more.
        store_->setSaveFailureListener({});
        macros_->setSaveFailureListener({});
    }
    if (!store_->saveIfChanged()) tell("save_failed_text", store_->saveError());
    if (!macros_->saveIfChanged()) tell("macro_save_failed_text", macros_->saveError());
}

// May be called from another thread: the box is queued to the thread tellContext_ lives in, and Qt
// drops the call if that object is destroyed first. The detail is copied, but messageKey is kept
// as a bare pointer, so pass a string literal.
void CMS_2_Page::tellLater(const char* messageKey, const std::string& detail) {
    if (!tellContext_) return;
    QMetaObject::invokeMethod(
        tellContext_.get(),
        [this, messageKey, detail = QString::fromStdString(detail)] {
            // The call may have been queued before teardown and run after it, while the page
            // object still exists.
            if (tornDown_) return;
            CMsgWnd::inform(setup_.window, QStringLiteral("warning_title_text"),
                            QString::fromLatin1(messageKey), detail);
        },
        Qt::QueuedConnection);
}

// ---- applies ----

void CMS_2_Page::requestApply() {
    // Goes through the main window's message queue and comes back by forwardApplyNow, so the
    // handler that asked finishes first.
    setup_.window->postMessage(WM_APPLY_NOW);
}

// Restarts the wait on each call, so a run of quick edits leads to one apply. With ms = 300 and
// calls at 0 and 200, the timer fires at 500 and not at 300.
void CMS_2_Page::requestDelayedApply(int ms) {
    timers_->killTimer(TIMER_APPLY_DELAY);
    timers_->setTimer(TIMER_APPLY_DELAY, ms);
}

void CMS_2_Page::forwardApplyNow(uintptr_t wParam, intptr_t lParam) {
    worker_->forwardApplyNow(wParam, lParam);
}

// Offers the id to the wired link first and then to the device events; false means neither took
// it, or that events_ is not attached yet.
bool CMS_2_Page::onTimer(int id) {
    if (onLinkTimer(id)) return true;
    return events_ && events_->onTimer(id);
}

void CMS_2_Page::onDeviceChange(const DeviceChange& change) {
    if (events_) events_->onDeviceChange(change);
}

// Handles just the effects that need the page's panels; other kinds are ignored here.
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

// ---- refresh ----

void CMS_2_Page::refresh() {
    // Runs even before start, since the link rules are wanted as soon as a link shows up; the
    // profile values below need the loaded store.
    applyLinkPanelRules();
    if (!started_) return;
    ui::WindowBase& w = *setup_.window;
    // One copy serves the whole refresh, so all panels show the same state even if the store
    // changes meanwhile on another thread.
    const ProfileRecord p = store_->currentCopy();
    // The stored stage counts from 0 and the control names from 1: stage 2 selects
    // ms_2_option_dpi_step_3.
    if (auto* o = w.find<ui::Option>(formatted("ms_2_option_dpi_step_%1", p.dpiStage + 1)))
        o->selected(true, false);
    for (int i = 0; i < kDpiStages; ++i) {
        const size_t s = size_t(i);
        const QString dpi = fromU16(dpiText(p.dpiValue[i]));
        if (c_.dpiSliders[s]) c_.dpiSliders[s]->setValue(p.dpiValue[i]);
        if (c_.dpiLabels[s]) c_.dpiLabels[s]->setText(dpi);
        if (c_.dpiEdits[s]) c_.dpiEdits[s]->setText(dpi);
        if (c_.dpiColours[s]) c_.dpiColours[s]->setBkColor(displayColour(p.dpiColor[i]));
    }
    refreshSections(p);
    relabelButtons();
}

// Takes the caller's copy of the profile and skips every control that does not exist yet, so it
// can run with any number of sections made.
void CMS_2_Page::refreshSections(const ProfileRecord& p) {
    ui::WindowBase& w = *setup_.window;
    // Turns a stored index counting from 0 into a control name counting from 1: a pollingRate of 0
    // selects ms_2_btn_prate_1. An option that is not found is passed over.
    auto selectOption = [&](const char* pattern, int32_t index) {
        if (auto* o = w.find<ui::Option>(formatted(pattern, index + 1))) o->selected(true, false);
    };
    if (c_.lightCombo) c_.lightCombo->selectItem(p.lightingMode, false);
    if (c_.brightness) c_.brightness->setValue(p.lightBrightness);
    if (c_.speed) c_.speed->setValue(p.lightSpeed);
    // Each entry names a profile field by member pointer, so p.*(s.field) reads the value that
    // slider stands for. Entries without a valueLabel have no number to update.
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
}

// The lookup comes first, because the controls of the new section are still null in c_ and would
// be skipped by the refresh.
void CMS_2_Page::onSectionMade() {
    lookUpControls();
    // Only what the new part shows: a DPI value being typed elsewhere stays as it is.
    applyLinkPanelRules();
    if (started_) refreshSections(store_->currentCopy());
}

// ---- notifications ----

void CMS_2_Page::onClick(Notification& n) {
    ui::Control* s = n.sender;
    // Needed before the comparisons: controls that were not found are null in c_, so a null sender
    // would match the first of them and run its action.
    if (s == nullptr) return;
    if (s == c_.profileAdd) return addProfile();
    if (s == c_.profileDelete) return deleteProfile();
    if (s == c_.profileRename) return renameProfile();
    if (s == c_.profileImport) return importProfile();
    if (s == c_.profileExport) return exportProfile();
    if (s == c_.apply || s == c_.applyDpi) return requestApply();
    if (s == c_.resetDpi) {
        // The store is changed first, then the panels are redrawn from it, and the apply is
        // requested last.
        store_->editCurrent([](ProfileRecord& p) { resetDpiDefaults(p); });
        refresh();
        return requestApply();
    }
    if (s == c_.mouseAttribute) return openMouseSettings();
    if (s == c_.profileReset || s == c_.reset) return resetProfile();
    if (s == c_.profileApps) {
        if (openAppProfiles_) openAppProfiles_();
        return;
    }
    if (s == c_.lightColour) return openColourDialog(s, -1);
    if (s == c_.macroButton) return openMacroEditor();
    for (int i = 0; i < kDpiStages; ++i)
        if (s == c_.dpiColours[size_t(i)]) return openColourDialog(s, i);
    // Only the first 12 of the 18 key buttons open the assignment menu; a click on keys[12] to
    // keys[17] falls through and does nothing.
    for (int i = 0; i < kAssignableKeyButtons; ++i)
        if (s == c_.keys[size_t(i)]) return openKeyMenu(i);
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

// wParam carries a buffer that the receiver must release. Without a driver link to take it, it is
// freed here, or it would leak.
void CMS_2_Page::onDriverReport(uintptr_t wParam) {
    if (driver_)
        driver_->onDriverReport(wParam);
    else
        freeDriverReport(wParam);
}

void CMS_2_Page::startBle(bool present) {
    ble_->init(present ? 1 : 0);
}

// The hooks lead into ble_, so whoever holds them must let go before it is destroyed, as teardown
// does.
DeviceEvents::Hooks CMS_2_Page::deviceEventHooks() {
    return ble_->hooks();
}

DriverLink::Hooks CMS_2_Page::driverHooks() {
    DriverLink::Hooks hooks;
    // events_ is tested when the hook runs and not when it is made, because setUp builds the
    // driver link before attachFamilies creates events_.
    hooks.resetChargeRing = [this] {
        if (events_) events_->resetChargeRing();
    };
    return hooks;
}

} // namespace velkaro
