// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration page: every control of the mouse's settings, the profile list, and the link
// state the indicators show. It owns what the settings live in (the stores), the link flags, the
// status decoder, the command sender and the apply worker; the main window owns the HID families
// and hands them over once opened.
//
// Threads: everything here runs on the user-interface thread. The readers, the worker and the
// libraries reach the page only through the UiSink (posted to the main window) and the stores,
// which lock themselves.

#include "links/apply_worker.h"
#include "links/ble_gatt.h"
#include "links/ble_link.h"
#include "links/device_events.h"
#include "links/driver_link.h"
#include "platform/clock.h"
#include "platform/hid_api.h"
#include "platform/hook_entry_table.h"
#include "profiles/macro_store.h"
#include "profiles/settings_store.h"
#include "protocol/command_sender.h"
#include "protocol/link_state.h"
#include "protocol/status_decoder.h"
#include "ui/notification.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velkaro {

class DeviceFamilies;

namespace ui {
class WindowBase;
class Control;
class Button;
class CheckBox;
class Combo;
class Container;
class Edit;
class Label;
class List;
class MenuWindow;
class Option;
class Progress;
class RichEdit;
class Slider;
class QtUiSink;
class WindowTimerService;
class WindowPostTarget;
} // namespace ui

inline constexpr int kKeyButtons = 18;
inline constexpr int kAssignableKeyButtons = 12;
inline constexpr int kPollingOptions = 7;
inline constexpr int kProfileRowHeight = 22;

class CMS_2_Page : public ui::CNotifyPump {
  public:
    struct Setup {
        ui::WindowBase* window = nullptr; // the main window: posts, timers, dialog parent
        HidApi* hid = nullptr;
        const HookEntryTable* hooks = nullptr;
        Clock* pacing = nullptr; // the pauses of the protocol
        std::string dataFolder;  // ends with "/"
        bool hidInitialised = false;
        BleGatt* bleGatt = nullptr;                      // null: no Bluetooth LE access
        const DriverEntryTable* driverEntries = nullptr; // null: load the driver library
        // A notification on the desktop, for what goes wrong when no window can tell it (the
        // save at the end of the program). Null: standard error only.
        std::function<void(const QString& summary, const QString& body)> notifyDesktop;
    };

    CMS_2_Page();
    ~CMS_2_Page() override;
    CMS_2_Page(const CMS_2_Page&) = delete;
    CMS_2_Page& operator=(const CMS_2_Page&) = delete;

    // Before init: what the main window hands over.
    void setUp(Setup setup);
    // Looks up the controls, starts the apply worker, finds the links present at start, posts
    // WM_LINK_STATE_CHANGED.
    void init();
    // Once the language file is loaded: loads the stores, fills the profile list, refreshes.
    void start();
    // The HID families the main window opened, for the device-change and timer handling.
    void attachFamilies(DeviceFamilies& families);
    // Closes the libraries, stops the worker (finishing an apply in progress); the readers are the
    // main window's and stop before this.
    void teardown();
    // The window's controls are gone: the references to them are dropped, and what still arrives
    // (effects of the readers until the teardown stops them) finds nothing to change.
    void onWindowDestroyed();
    // What a shutdown must not lose: edits made while no mouse took them.
    void saveStores();

    // Shows the current profile in every panel (never requests an apply).
    void refresh();
    // The key buttons name keys in the layout that is active now.
    void relabelKeys() { relabelButtons(); }
    void applyLinkPanelRules();
    void applyLightingRule();

    // The re-open, silence, delayed-apply, scroll, charging and Bluetooth LE timers (and the page's own);
    // false for an id the page does not own.
    bool onTimer(int id);
    void onDeviceChange(const DeviceChange& change);
    // WM_APPLY_NOW: forwarded to the worker.
    void forwardApplyNow(uintptr_t wParam, intptr_t lParam);
    // WM_DRIVER_STATE and WM_DRIVER_REPORT of the driver library.
    void onDriverState(uintptr_t wParam);
    void onDriverReport(uintptr_t wParam);
    // A "ms_2_…" item of the key assignment menu (WM_MENU_COMMAND).
    void onMenuCommand(const QString& itemName);
    // Effects of the core that need the page (link panel rules, refresh, lighting rule).
    void onCoreEffect(const UiEffect& effect);

    bool anyLinkOnline() const { return links_.anyLinkOnline(); }

    LinkState& links() { return links_; }
    SettingsStore& store() { return *store_; }
    MacroStore& macros() { return *macros_; }
    UiSink& uiSink();
    StatusDecoder& decoder() { return *decoder_; }
    CommandSender& sender() { return *sender_; }
    ApplyWorker& worker() { return *worker_; }
    ui::MenuWindow* keyMenu() const { return keyMenu_.get(); }

    // The profile list operations, also reached from tests.
    void selectProfile(int position);
    // Another front end chose a profile: the list shows it selected and the profile becomes current
    // as if the user had chosen that row (with its apply, unless the caller sends its own).
    void chooseProfile(int position, bool apply = true);
    // Another front end added the profile at position: the list gets its row; the current profile stays.
    void listAddedProfile(int position);
    // A switch made for the user (the application in use changed): the profile at position becomes
    // current and the list shows it, and only the settings that differ from what the mouse holds
    // are sent.
    void switchProfile(int position);
    // What the profiles panel's application-profiles button opens (the program's dialog of rules).
    void setOpenAppProfilesHook(std::function<void()> hook) { openAppProfiles_ = std::move(hook); }
    // Told after the user renamed a profile (old name, new name).
    void setProfileRenamedHook(std::function<void(const std::u16string&, const std::u16string&)> hook) {
        profileRenamed_ = std::move(hook);
    }
    void addProfile();
    void deleteProfile();
    void renameProfile();
    void resetProfile();
    void exportProfile();
    void importProfile();

  private:
    void lookUpControls();
    void fillProfileList();
    void requestApply();
    void requestDelayedApply(int ms);
    void showMessage(const char* messageKey);
    // The box with the file and the cause under the message, shown once the event loop is free
    // (a save may fail on another thread, or in the middle of a handler).
    void tellLater(const char* messageKey, const std::string& detail);
    bool confirm(const char* messageKey);

    // Notification handlers.
    void onClick(ui::Notification& n);
    void onSelectChanged(ui::Notification& n);
    void onItemSelect(ui::Notification& n);
    void onCheckClick(ui::Notification& n);
    void onDpiEditCommit(ui::Notification& n);
    void onValueChanged(ui::Notification& n);
    void onTextChanged(ui::Notification& n);

    void openColourDialog(ui::Control* button, int dpiStage /* 0..7, -1 lighting */);
    void openKeyMenu(int key);
    void openMacroEditor();
    void openMouseSettings();
    std::optional<std::u16string> askProfileName(const char* promptKey, bool renaming);
    std::optional<uint32_t> pickColour(uint32_t startArgb, QPoint at, QRect anchor);
    void labelButton(int index, const ProfileRecord& profile);
    bool assignButton(int key, const QString& itemName);
    void runMacroEditor();

    // The wired and Bluetooth LE links.
    void startWiredLink();
    bool onLinkTimer(int id);
    void startBle(bool present);
    DeviceEvents::Hooks deviceEventHooks();
    DriverLink::Hooks driverHooks();
    void relabelButtons();
    void updateTimerLabels();
    // The panels below the DPI panel, most of them in sections made when first opened.
    void refreshSections(const ProfileRecord& p);
    void onSectionMade();

    Setup setup_;
    LinkState links_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<MacroStore> macros_;
    std::unique_ptr<ui::QtUiSink> sink_;
    std::unique_ptr<StatusDecoder> decoder_;
    std::unique_ptr<CommandSender> sender_;
    std::unique_ptr<ApplyWorker> worker_;
    std::unique_ptr<ui::WindowTimerService> timers_;
    std::unique_ptr<DeviceEvents> events_;
    std::unique_ptr<ui::WindowPostTarget> windowPost_; // the driver library posts through it
    std::unique_ptr<DriverLink> driver_;
    std::unique_ptr<BleGatt> noBleGatt_;
    std::unique_ptr<BleLink> ble_;
    bool started_ = false;
    bool tornDown_ = false;
    std::function<void(const std::u16string&, const std::u16string&)> profileRenamed_;
    std::function<void()> openAppProfiles_;
    // The user-interface thread's end of failures told from other threads; going with the page
    // drops what is still queued.
    std::unique_ptr<QObject> tellContext_;

    // The toolkit raises no selection at start, so nothing is ignored (see the notes of the page).
    int suppressNextSelection_ = 0;
    std::unique_ptr<ui::MenuWindow> keyMenu_;
    int keyMenuIndex_ = 0;

    struct Controls {
        std::array<ui::Button*, kKeyButtons> keys{};
        ui::Button* macroButton = nullptr;
        ui::List* profiles = nullptr;
        ui::Control* profileAdd = nullptr;
        ui::Control* profileDelete = nullptr;
        ui::Control* profileRename = nullptr;
        ui::Control* profileImport = nullptr;
        ui::Control* profileExport = nullptr;
        ui::Control* profileReset = nullptr;
        ui::Control* profileApps = nullptr;
        ui::Control* reset = nullptr;
        ui::Control* apply = nullptr;
        ui::Control* applyDpi = nullptr;
        ui::Control* resetDpi = nullptr;
        ui::Control* mouseAttribute = nullptr;
        ui::Control* lightColour = nullptr;
        std::array<ui::Slider*, kDpiStages> dpiSliders{};
        std::array<ui::Label*, kDpiStages> dpiLabels{};
        std::array<ui::RichEdit*, kDpiStages> dpiEdits{};
        std::array<ui::Option*, kDpiStages> dpiStageOptions{};
        std::array<ui::Button*, kDpiStages> dpiColours{};
        ui::Combo* lightCombo = nullptr;
        ui::Slider* brightness = nullptr;
        ui::Slider* speed = nullptr;
        std::array<ui::Option*, kPollingOptions> pollingRates{};
        ui::Slider* sleepTimer = nullptr;
        ui::Slider* lightOff = nullptr;
        ui::Slider* debounce = nullptr;
        ui::Label* sleepLabel = nullptr;
        ui::Label* lightOffLabel = nullptr;
        ui::Label* debounceLabel = nullptr;
        ui::CheckBox* moveMode = nullptr;
        ui::Container* settingsColumn = nullptr;
    } c_;
};

} // namespace velkaro
