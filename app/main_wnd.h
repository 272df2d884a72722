// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one top-level window: hosts the configuration page, owns the tray icon and its menu, the
// device tabs, the input-hook library and the HID families, and is where every thread, timer and
// library of the program posts its messages.

#include "app/desktop_notifier.h"
#include "links/ble_gatt.h"
#include "links/device_family.h"
#include "links/driver_link_entries.h"
#include "page/cms_2_page.h"
#include "platform/device_notifications.h"
#include "platform/hid_api.h"
#include "platform/hook_entry_table.h"
#include "platform/run_time_library.h"
#include "protocol/battery_watch.h"
#include "service/app_profile_switcher.h"
#include "service/velkaro_service.h"
#include "ui/tray_icon.h"
#include "ui/window_base.h"

#include <array>
#include <memory>

class QSocketNotifier;

namespace velkaro {

namespace ui {
class MenuWindow;
class Option;
class TabLayout;
} // namespace ui

inline constexpr int kDeviceSlots = 20;
inline constexpr int kConfiguredMouseSlot = 2;
inline constexpr int kProgramIconId = 107;
inline constexpr int kTrayMenuLift = 50;

class CMainWnd : public ui::WindowBase {
  public:
    struct Options {
        std::unique_ptr<HidApi> hid;                        // real hidapi or the simulated receivers
        std::unique_ptr<DeviceNotifications> notifications; // null: the udev monitor
        Clock* pacing = nullptr;
        std::string dataFolder; // ends with "/"
        // Where the input-hook library is looked for ("" for none).
        std::string hookLibraryPath;
        std::unique_ptr<BleGatt> bleGatt;                // null: no Bluetooth LE access
        const DriverEntryTable* driverEntries = nullptr; // null: the driver library beside the program
        std::unique_ptr<DesktopNotifier> notifier;       // null: desktop notifications on the session bus
        // Publishes the program's interface on the session bus (the program; tests of the window
        // leave it off).
        bool publishService = false;
        // The window's icon and the tray icon come after the window's first frame, through
        // showOnDesktop (the program, for a window that starts shown: their pictures cost a tenth
        // of the start); off, initWindow makes them.
        bool desktopPresenceLater = false;
    };

    explicit CMainWnd(Options options);
    ~CMainWnd() override; // teardown

    QString windowClassName() const override { return QStringLiteral("Velkaro"); }
    unsigned GetClassStyle() const override;
    QString layoutFile() const override { return QStringLiteral("main.xml"); }
    // The settings' sections that start folded cost nothing until the user opens one.
    bool makesHiddenPartsWhenShown() const override { return true; }
    void initWindow() override;
    void OnClick(ui::Notification& n) override;
    void Notify(ui::Notification& n) override;
    intptr_t HandleCustomMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) override;
    intptr_t OnDestroy(uintptr_t wParam, intptr_t lParam, bool& handled) override;

    // Where the window goes when the user closes it: hidden into the tray, or minimised where no
    // tray exists (a hidden window without a tray could never be brought back).
    void hideToTray();
    // The start with an argument: hidden in the tray, or minimised while there is no tray (and
    // sent to the tray when one appears).
    void startHidden();
    // The window's icon and the tray icon; once, however often it is called.
    void showOnDesktop();
    // Every way out (tray "exit", the window manager's close, a signal, the session ending).
    void exitProgram();
    void selectDeviceTab();

    CMS_2_Page& page() { return page_; }
    ui::TrayIcon& tray() { return tray_; }
    const HookEntryTable& hooks() const { return hooks_; }
    HidApi& hid() { return *options_.hid; }
    VelkaroService* service() { return service_.get(); }
    AppProfileSwitcher* appSwitcher() { return appSwitcher_.get(); }

  private:
    void onTrayMouse(intptr_t mouseMessage);
    // A notification area appeared (shown) or went away.
    void onTrayChanged(bool shown);
    void openTrayMenu();
    void refreshService();
    void openAppProfiles();
    intptr_t handleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled);
    void onMenuCommand(ui::MenuCommand* record);
    // "Start with the desktop": writes or removes the user's autostart entry.
    void toggleAutostart();
    void onLinkStateChanged();
    // The tab of no device names a receiver that is there but refused to this user, and the
    // command that installs the udev rule.
    void updateAccessHint();
    void showAndRaise();
    void startDeviceNotifications();
    void teardown();
    // WM_BATTERY_STATUS: the tray's tool tip, and the low-battery notification when it is due.
    void onBatteryStatus(const BatteryNotice& notice);
    void updateTrayToolTip();
    // True when a tick of the charging ring is dropped because nobody can see the ring.
    bool slowHiddenChargeRing(int timerId);

    Options options_;
    CMS_2_Page page_;
    std::unique_ptr<DeviceFamilies> families_;
    ui::TrayIcon tray_;
    std::unique_ptr<ui::MenuWindow> trayMenu_;
    std::unique_ptr<AppProfileSwitcher> appSwitcher_;
    std::unique_ptr<VelkaroService> service_;
    RunTimeLibrary hookLibrary_;
    HookEntryTable hooks_;
    std::unique_ptr<QSocketNotifier> udevWatch_;
    std::unique_ptr<BatteryWatch> batteryWatch_; // fed by the page's decoder
    BatteryNotice battery_;
    bool chargeRingSlowed_ = false;
    // Minimised only because no tray held it: goes to the tray once one appears.
    bool onDesktop_ = false;
    bool minimisedForWantOfTray_ = false;

    ui::Control* minButton_ = nullptr;
    ui::Control* exitButton_ = nullptr;
    std::array<ui::Option*, kDeviceSlots> deviceOptions_{};
    ui::TabLayout* tabs_ = nullptr;
    int anyDevice_ = 0;
    std::array<int, kDeviceSlots> devicePresent_{};
    bool hidInitialised_ = false;
    bool exiting_ = false;
    bool destroyed_ = false;
    bool tornDown_ = false;
};

} // namespace velkaro
