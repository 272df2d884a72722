// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_wnd.h"

#include "app/autostart.h"

#include "links/driver_link.h"
#include "links/exit_flag.h"
#include "platform/debug_log.h"
#include "platform/start_up_trace.h"
#include "platform/udev_notifications.h"
#include "platform/udev_rule.h"
#include "platform/window_messages.h"
#include "service/app_profiles_wnd.h"
#include "ui/controls.h"
#include "ui/keyboard_layout_watch.h"
#include "ui/menu_window.h"
#include "ui/msg_wnd.h"
#include "ui/placement.h"
#include "ui/resource_manager.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSocketNotifier>

#include <algorithm>

namespace velkaro {

namespace {

constexpr const char* kPageVirtualWindow = "MS_2_Page";
constexpr const char* kBatteryDisplay = "battery";
// How often a charging ring nobody sees looks whether the window is back.
constexpr int kHiddenChargeRingMs = 1000;
// The tray menu's profile rows: this prefix and the row's number; the user data is the profile's name.
constexpr const char* kTrayProfilePrefix = "tray_profile_";
constexpr const char* kTrayAppProfiles = "tray_app_profiles";

bool isConsumed(uint32_t msg) {
    return std::find(std::begin(kConsumedMessages), std::end(kConsumedMessages), msg) !=
           std::end(kConsumedMessages);
}

} // namespace

CMainWnd::CMainWnd(Options options) : options_(std::move(options)) {}

CMainWnd::~CMainWnd() {
    teardown();
}

unsigned CMainWnd::GetClassStyle() const {
    return ui::CS_DBLCLKS;
}

void CMainWnd::initWindow() {
    // Built now, and only once in a run: its parsed layout would only take memory. The sections
    // made later hold their own part of it.
    ui::ResourceManager::instance().forgetLayout(layoutFile());
    // The readers of this window run until its teardown (a process may open a window again).
    exitFlag.store(0);
    addVirtualWnd(QString::fromLatin1(kPageVirtualWindow), &page_);

    // hid_init may run more than once; the page asks whether it worked before the families open.
    hidInitialised_ = options_.hid->init() == 0;
    if (!hidInitialised_) debugLog("HID access could not be initialised; waiting for device arrivals");
    startup::mark("HID access");
    CMS_2_Page::Setup setup;
    setup.window = this;
    setup.hid = options_.hid.get();
    setup.hooks = &hooks_;
    setup.pacing = options_.pacing;
    setup.dataFolder = options_.dataFolder;
    setup.hidInitialised = hidInitialised_;
    setup.bleGatt = options_.bleGatt.get();
    setup.driverEntries = options_.driverEntries;
    // The notifier is made below, once the language file gives its name; looked up when used.
    setup.notifyDesktop = [this](const QString& summary, const QString& body) {
        if (options_.notifier) options_.notifier->notify(summary, body);
    };
    page_.setUp(std::move(setup));
    batteryWatch_ = std::make_unique<BatteryWatch>(page_.uiSink());
    page_.decoder().setBatteryObserver(batteryWatch_.get());
    page_.init();
    startup::mark("page: stores and first refresh");

    auto& resources = ui::ResourceManager::instance();
    if (!resources.ensureLanguage())
        debugLog("language file missing: " + resources.lastError().toStdString());

    const QString name = resources.text(QStringLiteral("mouse_name_text"));
    if (!options_.desktopPresenceLater) showOnDesktop();
    setTitle(name);
    if (!options_.notifier)
        options_.notifier = std::make_unique<DBusDesktopNotifier>(
            name, resources.resolve(QStringLiteral("skins/app_icon_64.png")));

    minButton_ = findControl(QStringLiteral("min_btn"));
    exitButton_ = findControl(QStringLiteral("exit_btn"));
    for (int n = 1; n <= kDeviceSlots; ++n)
        deviceOptions_[size_t(n - 1)] = find<ui::Option>(QStringLiteral("option_device_%1").arg(n));
    tabs_ = find<ui::TabLayout>(QStringLiteral("device_tab_switch"));

    if (!options_.hookLibraryPath.empty()) {
        if (hookLibrary_.load(options_.hookLibraryPath))
            hooks_ = resolveHookEntries(hookLibrary_);
        else
            debugLog("input-hook library not loaded: " + hookLibrary_.error());
    }

    startup::mark("input-hook library");
    page_.start();
    startup::mark("page: links started");

    families_ =
        std::make_unique<DeviceFamilies>(*options_.hid, page_.links(), page_.uiSink(), page_.decoder());
    page_.attachFamilies(*families_);
    startDeviceNotifications();
    if (hidInitialised_) families_->openAll();
    startup::mark("families opened");
    if (options_.publishService) {
        // Profiles that follow the application in use, on an X connection of their own.
        appSwitcher_ = std::make_unique<AppProfileSwitcher>(page_, options_.dataFolder,
                                                            std::make_unique<ActiveWindowWatch>());
        page_.setProfileRenamedHook([this](const std::u16string& from, const std::u16string& to) {
            appSwitcher_->profileRenamed(from, to);
        });
        page_.setOpenAppProfilesHook([this] { openAppProfiles(); });
        service_ = std::make_unique<VelkaroService>(page_, families_.get(), batteryWatch_.get());
        service_->setAppSwitcher(appSwitcher_.get());
        QString error;
        if (!service_->publish(QDBusConnection::sessionBus(), &error))
            debugLog("the bus interface is not offered: " + error.toStdString());
    }
    // Shortcut labels name keys in the layout the user has switched to.
    QObject::connect(&ui::KeyboardLayoutWatch::instance(), &ui::KeyboardLayoutWatch::layoutChanged,
                     &manager(), [this] { page_.relabelKeys(); });
    onLinkStateChanged();
}

void CMainWnd::startDeviceNotifications() {
    auto listener = [this](const DeviceChange& change) {
        page_.onDeviceChange(change);
        updateAccessHint();
    };
    if (options_.notifications) {
        options_.notifications->start(listener);
        return;
    }
    auto udev = std::make_unique<UdevNotifications>();
    if (!udev->start(listener)) {
        debugLog("no device monitor: arrivals and removals will not be seen");
        return;
    }
    UdevNotifications* monitor = udev.get();
    udevWatch_ = std::make_unique<QSocketNotifier>(monitor->fd(), QSocketNotifier::Read);
    QObject::connect(udevWatch_.get(), &QSocketNotifier::activated, [monitor] { monitor->dispatch(); });
    options_.notifications = std::move(udev);
}

void CMainWnd::openAppProfiles() {
    // One at a time: the dialog is modal, and the tray may ask again while it is open.
    if (!appSwitcher_ || QApplication::activeModalWidget() != nullptr) return;
    CAppProfilesWnd::run(this, *appSwitcher_, page_.store());
}

void CMainWnd::refreshService() {
    if (service_) service_->refreshProperties();
}

void CMainWnd::Notify(ui::Notification& n) {
    if (!n.virtualWnd.isEmpty()) {
        ui::WindowBase::Notify(n);
        // What the user changed on the page is seen at once on the bus.
        refreshService();
        return;
    }
    if (n.type == QLatin1String("click")) {
        ui::WindowBase::Notify(n); // OnClick
        return;
    }
    if (n.type == QLatin1String("selectchanged") && tabs_ != nullptr) {
        if (n.sender != nullptr && n.sender == deviceOptions_[0])
            tabs_->selectItem(1);
        else if (n.sender != nullptr && n.sender == deviceOptions_[1])
            tabs_->selectItem(2);
    }
}

void CMainWnd::OnClick(ui::Notification& n) {
    if (n.sender == nullptr) return;
    if (n.sender == exitButton_)
        hideToTray();
    else if (n.sender == minButton_)
        sendMessage(ui::WM_SYSCOMMAND, ui::SC_MINIMIZE);
}

void CMainWnd::hideToTray() {
    if (tray_.isShown()) {
        showWindow(false);
    } else {
        minimize();
        minimisedForWantOfTray_ = true;
    }
}

void CMainWnd::showOnDesktop() {
    if (onDesktop_ || destroyed_) return;
    onDesktop_ = true;
    auto& resources = ui::ResourceManager::instance();
    setIcon(resources.icon(kProgramIconId));
    tray_.create(this, kProgramIconId, resources.text(QStringLiteral("mouse_name_text")));
    tray_.watch([this](bool shown) { onTrayChanged(shown); });
    // The tool tip may have followed the mouse before the icon was there.
    updateTrayToolTip();
    startup::mark("window icon and tray");
}

void CMainWnd::startHidden() {
    if (tray_.isShown()) {
        showWindow(false);
        return;
    }
    // No tray to come back from: minimised instead, until one comes.
    showWindow(true, false);
    minimize();
    minimisedForWantOfTray_ = true;
}

void CMainWnd::onTrayChanged(bool shown) {
    if (destroyed_) return;
    if (shown) {
        if (minimisedForWantOfTray_ && isMinimized()) showWindow(false);
        minimisedForWantOfTray_ = false;
        return;
    }
    if (isVisible()) return;
    // The tray went with the window in it: back where the user can reach it. Minimised, where a
    // window manager gives a way back; shown, where none would.
    showWindow(true, false);
    if (ui::WindowBase::windowManagerRunning()) {
        minimize();
        minimisedForWantOfTray_ = true;
    }
}

void CMainWnd::exitProgram() {
    if (exiting_) return;
    exiting_ = true;
    if (isCreated())
        destroyWindow();
    else
        ui::PaintManager::postQuitMessage(0);
}

void CMainWnd::showAndRaise() {
    selectDeviceTab();
    if (!isVisible()) showWindow(true);
    if (isMinimized()) sendMessage(ui::WM_SYSCOMMAND, ui::SC_RESTORE);
    bringToForeground();
}

void CMainWnd::selectDeviceTab() {
    for (int n = 1; n <= kDeviceSlots; ++n) {
        if (devicePresent_[size_t(n - 1)] != 1) continue;
        if (ui::Option* o = deviceOptions_[size_t(n - 1)]) o->selected(true, false);
        if (tabs_) tabs_->selectItem(n);
        break;
    }
    if (anyDevice_ == 0 && tabs_) tabs_->selectItem(0);
}

void CMainWnd::onLinkStateChanged() {
    anyDevice_ = 0;
    ui::Option* mouseOption = deviceOptions_[kConfiguredMouseSlot - 1];
    const bool online = page_.anyLinkOnline();
    if (online) {
        devicePresent_[kConfiguredMouseSlot - 1] = 1;
        anyDevice_ = 1;
        if (mouseOption) mouseOption->setVisible(true);
    } else {
        devicePresent_[kConfiguredMouseSlot - 1] = 0;
        if (mouseOption) {
            mouseOption->setVisible(false);
            if (mouseOption->isSelected()) mouseOption->selected(false, true);
        }
    }
    updateAccessHint();
    // A battery level with no mouse behind it would be stale.
    if (ui::Control* battery = findControl(QString::fromLatin1(kBatteryDisplay))) battery->setVisible(online);
    if (isVisible()) selectDeviceTab();
    updateTrayToolTip();
}

void CMainWnd::updateAccessHint() {
    ui::Control* hint = findControl(QStringLiteral("access_hint"));
    if (hint == nullptr) return;
    const std::vector<std::string> nodes = families_ ? families_->deniedNodes() : std::vector<std::string>{};
    const bool refused = !nodes.empty() && !page_.anyLinkOnline();
    // In place of "Connect your Velkaro": it is connected.
    if (ui::Control* connect = findControl(QStringLiteral("connect_hint"))) connect->setVisible(!refused);
    if (!refused) {
        hint->setVisible(false);
        return;
    }
    QStringList names;
    for (const std::string& node : nodes)
        names << QString::fromStdString(node);
    const QString text = ui::ResourceManager::instance()
                             .text(QStringLiteral("access_denied_text"))
                             .arg(names.join(QStringLiteral(", ")),
                                  QString::fromStdString(udevRuleCommand(executableFolder())));
    hint->setTextIsKey(false);
    if (hint->text() != text) hint->setText(text);
    hint->setToolTip(text);
    hint->setVisible(true);
}

void CMainWnd::onBatteryStatus(const BatteryNotice& notice) {
    battery_ = notice;
    if (service_) service_->setBattery(notice.level, notice.charging);
    updateTrayToolTip();
    if (!notice.lowBattery || !options_.notifier) return;
    auto& resources = ui::ResourceManager::instance();
    options_.notifier->notify(resources.text(QStringLiteral("mouse_name_text")),
                              resources.text(QStringLiteral("low_battery_text")).arg(notice.level));
}

// The ring turns every 30 ms while the mouse charges, which may be all night with the window in
// the tray. Hidden or minimised, its timer only looks once a second whether the window is back (a
// charging report arms it at 30 ms again, and its next tick slows it again).
bool CMainWnd::slowHiddenChargeRing(int timerId) {
    if (timerId != TIMER_CHARGE_ANIMATION) return false;
    if (isVisible() && !isMinimized()) {
        if (chargeRingSlowed_) setTimer(timerId, kChargeAnimationMs, true);
        chargeRingSlowed_ = false;
        return false;
    }
    chargeRingSlowed_ = true;
    setTimer(timerId, kHiddenChargeRingMs, true);
    return true;
}

void CMainWnd::updateTrayToolTip() {
    auto& resources = ui::ResourceManager::instance();
    QString tip = resources.text(QStringLiteral("mouse_name_text"));
    // Without a mouse the last level would be stale.
    if (page_.anyLinkOnline()) {
        if (battery_.level >= 0) tip += QStringLiteral(" %1%").arg(battery_.level);
        if (battery_.charging)
            tip += (battery_.level >= 0 ? QStringLiteral(", ") : QStringLiteral(" ")) +
                   resources.text(QStringLiteral("charging_text"));
    }
    if (tray_.toolTip() != tip) tray_.setToolTip(tip);
}

void CMainWnd::onTrayMouse(intptr_t mouseMessage) {
    if (mouseMessage == ui::WM_LBUTTONUP) {
        minimisedForWantOfTray_ = false;
        if (!isVisible()) {
            selectDeviceTab();
            showWindow(true);
        }
        if (isMinimized()) sendMessage(ui::WM_SYSCOMMAND, ui::SC_RESTORE);
        bringToForeground();
    } else if (mouseMessage == ui::WM_RBUTTONUP) {
        openTrayMenu();
    }
}

void CMainWnd::openTrayMenu() {
    trayMenu_.reset();
    const std::optional<QPoint> hostPoint = tray_.takeContextPoint();
    const QPoint cursor = cursorPos();
    // A StatusNotifier host says where its menu belongs: it opens there. Else at the pointer.
    QPoint at = hostPoint ? ui::fromNativePoint(*hostPoint) : cursor;
    if (!hostPoint) at.setY(at.y() - kTrayMenuLift);
    trayMenu_ = ui::MenuWindow::prepare(manager(), QStringLiteral("traymenu.xml"), at);
    if (!trayMenu_) return;
    // The profiles after the layout's first row, the current one checked: choosing one is choosing
    // it in the page's list.
    std::vector<ui::MenuWindow::Row> rows;
    rows.push_back({.kind = ui::MenuWindow::Row::Kind::Separator});
    const std::vector<std::u16string> names = page_.store().profileNames();
    const int current = page_.store().currentProfile();
    for (size_t i = 0; i < names.size(); ++i) {
        ui::MenuWindow::Row row{.kind = ui::MenuWindow::Row::Kind::Item};
        row.name = QString::fromLatin1(kTrayProfilePrefix) + QString::number(i + 1);
        row.text = QString::fromStdU16String(names[i]);
        row.userData = row.text;
        row.checkable = true;
        row.checked = int(i) == current;
        rows.push_back(std::move(row));
    }
    if (appSwitcher_) {
        ui::MenuWindow::Row apps{.kind = ui::MenuWindow::Row::Kind::Item};
        apps.name = QString::fromLatin1(kTrayAppProfiles);
        apps.text = QStringLiteral("tray_app_profiles_text");
        apps.textIsKey = true;
        rows.push_back(std::move(apps));
    }
    trayMenu_->insertRows(1, std::move(rows));
    trayMenu_->setItemChecked(QStringLiteral("autostart"), autostartEnabled());
    trayMenu_->fitSize();
    // With the panel at an edge, the menu opens away from it, clear of the icon where the tray
    // tells where that is, else beside the point it was asked at.
    const QRect icon = tray_.geometry();
    const bool onIcon = !hostPoint && icon.isValid() && icon.contains(cursor);
    const QRect anchor = onIcon ? icon : QRect(hostPoint ? at : cursor, QSize(1, 1));
    trayMenu_->keepInside(ui::availableArea(anchor), anchor,
                          onIcon ? ui::AnchorRule::Avoid : ui::AnchorRule::MayCover);
    trayMenu_->show();
}

void CMainWnd::toggleAutostart() {
    QString error;
    if (setAutostart(!autostartEnabled(), &error)) return;
    // The text with the reason filled in is no key: the box shows it as it is.
    CMsgWnd::inform(this, QStringLiteral("warning_title_text"),
                    ui::ResourceManager::instance().text(QStringLiteral("autostart_failed_text")).arg(error));
}

void CMainWnd::onMenuCommand(ui::MenuCommand* record) {
    if (record == nullptr) return;
    const QString name = record->name;
    const QString userData = record->userData;
    manager().releaseObject(record);
    if (name.compare(QLatin1String("configuration"), Qt::CaseInsensitive) == 0) {
        showAndRaise();
    } else if (name.compare(QLatin1String("exit"), Qt::CaseInsensitive) == 0) {
        exitProgram();
    } else if (name == QLatin1String("autostart")) {
        toggleAutostart();
    } else if (name.startsWith(QLatin1String("ms_2_"))) {
        page_.onMenuCommand(name);
    } else if (name == QLatin1String(kTrayAppProfiles)) {
        showAndRaise();
        openAppProfiles();
    } else if (name.startsWith(QLatin1String(kTrayProfilePrefix))) {
        // By name: the list may have changed while the menu was open.
        if (const std::optional<size_t> p = page_.store().findNamePosition(userData.toStdU16String()))
            page_.chooseProfile(int(*p));
    }
}

intptr_t CMainWnd::HandleCustomMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) {
    const intptr_t result = handleMessage(msg, wParam, lParam, handled);
    // Links, the battery, the DPI stage the mouse reports, the profile chosen from the tray.
    refreshService();
    return result;
}

intptr_t CMainWnd::handleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) {
    handled = true;
    if (destroyed_) {
        // Messages still queued when the window went (the readers and libraries post until the
        // teardown stops them) find no controls; only what they carry is freed.
        if (msg == WM_DRIVER_REPORT) freeDriverReport(wParam);
        handled = msg != ui::WM_DESTROY;
        return 0;
    }
    switch (msg) {
    case WM_TRAY_NOTIFY:
        onTrayMouse(lParam);
        return 0;
    case WM_MENU_COMMAND:
        onMenuCommand(reinterpret_cast<ui::MenuCommand*>(wParam));
        return 0;
    case WM_SHOW_INSTANCE:
        showAndRaise();
        return 0;
    case WM_LINK_STATE_CHANGED:
        onLinkStateChanged();
        return 0;
    case WM_APPLY_NOW:
        page_.forwardApplyNow(wParam, lParam);
        return 0;
    case WM_DRIVER_REPORT:
        page_.onDriverReport(wParam);
        return 0;
    case WM_DRIVER_STATE:
        page_.onDriverState(wParam);
        return 0;
    case WM_BATTERY_STATUS:
        onBatteryStatus(decodeBatteryNotice(wParam, lParam));
        return 0;
    case WM_DPI_STAGE_SWITCHED:
    case WM_HOOK_INPUT:
        return 0;
    case ui::WM_CLOSE:
        // The window manager's close ends the program as the tray's "exit" does.
        exitProgram();
        return 0;
    case ui::WM_TIMER:
        if (!slowHiddenChargeRing(int(wParam))) page_.onTimer(int(wParam));
        // The receivers were opened again: one may have been refused.
        if (wParam == TIMER_REOPEN_RECEIVER || wParam == TIMER_REOPEN_4K_RECEIVER) updateAccessHint();
        handled = false;
        return 0;
    case ui::WM_DESTROY:
        ui::PaintManager::postQuitMessage(0);
        handled = false;
        return 0;
    default:
        handled = isConsumed(msg);
        return 0;
    }
}

intptr_t CMainWnd::OnDestroy(uintptr_t, intptr_t, bool& handled) {
    // The controls go with the window; nothing may reach them through a pointer kept from it.
    destroyed_ = true;
    page_.onWindowDestroyed();
    trayMenu_.reset();
    minButton_ = exitButton_ = nullptr;
    deviceOptions_.fill(nullptr);
    tabs_ = nullptr;
    hooks_.removeMouseHook();
    hooks_.removeHook();
    hooks_ = HookEntryTable{};
    hookLibrary_.unload();
    ui::PaintManager::postQuitMessage(0);
    handled = false;
    return 0;
}

void CMainWnd::teardown() {
    if (tornDown_) return;
    tornDown_ = true;
    removeVirtualWnd(QString::fromLatin1(kPageVirtualWindow));
    exitFlag.store(1);
    udevWatch_.reset();
    if (options_.notifications) options_.notifications->stop();
    // The readers end first, so no report changes the stores after their last save.
    if (families_) families_->stopAll();
    page_.teardown();
    // After the worker, whose progress it hears.
    service_.reset();
    page_.setProfileRenamedHook({});
    page_.setOpenAppProfilesHook({});
    appSwitcher_.reset();
    if (batteryWatch_) page_.decoder().setBatteryObserver(nullptr);
    trayMenu_.reset();
    tray_.remove();
}

} // namespace velkaro
