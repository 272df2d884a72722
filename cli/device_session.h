// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mouse as the device commands find it: the three HID receiver families opened on the real
// hidapi or the simulated receivers, their reader threads, and what the status reports said.

#include "links/ble_gatt.h"
#include "links/ble_link.h"
#include "links/device_family.h"
#include "links/driver_link.h"
#include "platform/clock.h"
#include "platform/hid_api.h"
#include "platform/timer_service.h"
#include "platform/ui_sink.h"
#include "profiles/settings_store.h"
#include "protocol/link_state.h"
#include "protocol/status_decoder.h"
#include "protocol/status_report_handler.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace velkaro::cli {

// The tool has no window: display effects are dropped.
class DiscardingUiSink final : public UiSink {
  public:
    void postMessage(uint32_t, uintptr_t, intptr_t) override {}
    void postEffects(std::vector<UiEffect>) override {}
};

// Remembers the last battery report of each HID link and hands every report on to a decoder once
// one is set. Called on the reader threads.
class StatusCollector final : public StatusReportHandler {
  public:
    void onStatusWords(LinkKind link, uint16_t code, uint16_t value) override;
    void onStatusBytes(LinkKind link, const uint8_t* report, size_t length) override;

    // The decoder must stay alive until the readers are stopped or forwarding is set to null again.
    void forwardTo(StatusReportHandler* decoder) { forward_.store(decoder); }
    std::optional<StatusMeaning> battery(LinkKind link) const;
    // A battery report decoded elsewhere (the cable, Bluetooth LE); other kinds are ignored.
    void remember(LinkKind link, const StatusMeaning& meaning);

  private:
    mutable std::mutex mutex_;
    std::array<std::optional<StatusMeaning>, 5> battery_;
    std::atomic<StatusReportHandler*> forward_{nullptr};
};

// Remembers the last battery report of the cable and Bluetooth LE (decoded by their links) as the
// collector does for the receivers. Called on the links' threads.
class BatteryCollector final : public BatteryObserver {
  public:
    explicit BatteryCollector(StatusCollector& into) : into_(into) {}
    void onBattery(LinkKind link, const StatusMeaning& meaning) override;

  private:
    StatusCollector& into_;
};

// The tool's stand-in for the window the cable's library posts to and for its timers: both are
// served by the thread that waits for the mouse (the tool's only "user-interface" thread).
class PolledEvents final : public TimerService {
  public:
    PolledEvents();
    void setTimer(int id, int intervalMs, bool periodic = false) override;
    void killTimer(int id) override;
    bool isArmed(int id) const override;
    const VelkaroPostTarget& target() const { return target_; }
    // Every message posted so far, then every timer due, on the calling thread.
    void serve(const std::function<void(uint32_t, uintptr_t, intptr_t)>& message,
               const std::function<void(int)>& timer);
    // Frees what was posted and never served (the cable's report buffers).
    ~PolledEvents() override;

  private:
    static void post(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
    VelkaroPostTarget target_;
    std::mutex mutex_;
    std::deque<std::tuple<uint32_t, uintptr_t, intptr_t>> messages_;
    std::map<int, std::chrono::steady_clock::time_point> due_;
};

// Whether the mouse answers on the link: the cable while its report device is open, Bluetooth LE
// while the system lists it, a receiver while its reports come.
bool linkOnline(LinkState& links, LinkKind link);

// The system's Bluetooth LE access for the tool: BlueZ where it was built with Qt, else none.
std::unique_ptr<BleGatt> makeSystemBleGatt();

class DeviceSession {
  public:
    DeviceSession() = default;
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Opens hidapi (or the simulation), the three receiver families, the cable (the simulated one
    // or the driver library beside the tool) and Bluetooth LE (simulated, or BlueZ where the tool
    // was built with Qt). False with error filled when HID cannot be initialised.
    bool open(std::string& error);
    // Waits until a link is online and (when wantBattery) each online link has reported its
    // battery, or until the timeout; Bluetooth LE counts once its notifications are on.
    void waitForMouse(std::chrono::milliseconds timeout, bool wantBattery);
    void stop();
    // For the sender of an apply: the cable's WriteUSB and the Bluetooth LE write.
    CommandSender::WiredWrite wiredWrite();
    CommandSender::BleWrite bleWrite();
    bool bleSubscribed() const { return ble_ && ble_->subscribed(); }

    bool simulated() const { return simulated_; }
    HidApi& hid() { return *hid_; }
    LinkState& links() { return links_; }
    UiSink& ui() { return ui_; }
    StatusCollector& collector() { return collector_; }
    DeviceFamily& family(FamilyId id) { return families_->family(id); }
    // The receivers' nodes that were found but refused to this user (no udev rule).
    std::vector<std::string> deniedNodes() const {
        return families_ ? families_->deniedNodes() : std::vector<std::string>{};
    }

  private:
    void serveEvents();

    std::unique_ptr<HidApi> hid_;
    bool simulated_ = false;
    LinkState links_;
    DiscardingUiSink ui_;
    StatusCollector collector_;
    BatteryCollector batteries_{collector_};
    std::unique_ptr<DeviceFamilies> families_;
    // The cable and Bluetooth LE decode their own reports; this decoder works on a read-only copy of
    // the settings, so what the mouse reports while the tool looks changes nothing on disk.
    std::unique_ptr<SettingsStore> scratch_;
    std::unique_ptr<StatusDecoder> decoder_;
    PolledEvents events_;
    std::shared_ptr<void> simulatedWired_; // the simulated cable, kept alive while the link uses it
    DriverEntryTable simulatedEntries_;
    std::unique_ptr<DriverLink> driver_;
    std::unique_ptr<BleGatt> gatt_;
    std::unique_ptr<BleLink> ble_;
};

} // namespace velkaro::cli
