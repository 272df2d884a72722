// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mouse over Bluetooth LE: noticing that it is connected (its HID node at start, then
// device-change records; where the backend follows connections itself, BlueZ's word on the
// device's connection and resolved services decides), the connect and disconnect transitions of
// the link state, the subscription to its 0xFEE4 notifications and the write of commands into 0xFEE3.
//
// Threads:
// - detectAtInit, init, setBleConnected, bleDeviceChange, connectionChanged and
//   subscribeNotifications run on the user-interface thread: they arm and kill timers through the
//   TimerService and post every display change as one UiSink batch; what they ask the backend
//   (knownDevices, knownCharacteristics, connectedDevices, startNotify, stopNotify) never waits.
// - bleWrite runs on the apply worker (CommandSender's BleWrite).
// - The notification listener runs on the BleGatt backend's notification thread and hands each
//   value to StatusDecoder::decodeBle there.
// What the worker and the user-interface thread share, the filters and the connected addresses, is
// one immutable Target published whole under a small lock: a write during a disconnect or a
// subscription reads either the old list or the new one, never a half-written one.

#include "links/ble_gatt.h"
#include "links/device_events.h"
#include "platform/device_notifications.h"
#include "platform/hid_api.h"
#include "platform/timer_service.h"
#include "platform/ui_sink.h"
#include "protocol/command_sender.h"
#include "protocol/link_state.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velkaro {

class StatusDecoder;

// The mouse's vendor and product as the names of its Bluetooth LE interfaces carry them, and as the
// HID class lists it.
inline constexpr const char* kBleVendorText = "VID&02045E";
inline constexpr const char* kBleProductText = "PID&0091";
inline constexpr uint16_t kBleHidVendorId = 0x045E;
inline constexpr uint16_t kBleHidProductId = 0x0091;

inline constexpr const char* kBleIndicator = "ms_2_BLE";
inline constexpr int kBleSubscribeDelayMs = 2000;
inline constexpr size_t kBleMaxAddresses = 100;

// The name the link's filters and addresses are tested against, in the form of a Bluetooth LE
// device interface, upper case: "...VID&02045E_PID&0091_REV&0001_C0FFEE123456#LNX&<id>".
std::string bleDeviceInterfaceName(const BleDevice& device);
// An address with its separators dropped, upper case ("C0:ff:EE:12:34:56" -> "C0FFEE123456").
std::string bleAddressKey(const std::string& address);

class BleLink {
  public:
    // What the worker reads: the filters (empty while disconnected) and the connected addresses
    // of the last subscription. Never changed once published.
    struct Target {
        std::string vendorFilter;
        std::string productFilter;
        std::vector<std::string> connectedAddresses; // bleAddressKey form, at most 100
        bool operator==(const Target&) const = default;
    };

    BleLink(BleGatt& gatt, HidApi& hid, LinkState& links, TimerService& timers, UiSink& ui,
            StatusDecoder& decoder);
    ~BleLink(); // switches notifications off
    BleLink(const BleLink&) = delete;
    BleLink& operator=(const BleLink&) = delete;

    // The page's initialisation, after hid_init: bleOnline is 1 when the HID class lists the mouse
    // (045E:0091), else 0, and 0 when hid_init failed. Returns it.
    int32_t detectAtInit(bool hidInitSucceeded);
    // The page's start: hands it the bleOnline found at initialisation (setBleConnected).
    void init(int32_t bleOnlineFromEnumeration) { setBleConnected(bleOnlineFromEnumeration); }

    // The connect (1) or disconnect (0) transition.
    void setBleConnected(int32_t connected);
    // Every device change, before the receivers' handling (DeviceEvents::Hooks::bleDeviceChange).
    void bleDeviceChange(const DeviceChange& change);
    // TIMER_BLE_CONNECTION: a backend that follows connections itself reported a change; the link
    // goes online when it reports the mouse connected with its services resolved, offline when not.
    void connectionChanged();
    // TIMER_BLE_SUBSCRIBE: lists the connected devices and switches on 0xFEE4 notifications of the mouse.
    void subscribeNotifications();
    // Writes one command into 0xFEE3: 1 written, 0 not (no mouse, or no device took it).
    int32_t bleWrite(const uint8_t* command, size_t length);

    bool subscribed() const { return !registrations_.empty(); }
    std::shared_ptr<const Target> target() const;

    // The hooks for DeviceEvents: every device change, and TIMER_BLE_SUBSCRIBE subscribing unless already
    // subscribed.
    DeviceEvents::Hooks hooks();
    // The hook for CommandSender::setBleWrite.
    CommandSender::BleWrite writer();

  private:
    void publish(std::shared_ptr<const Target> target);
    bool backendSeesMouse();
    void listConnectedDevices(const Target& current);
    // The mouse's devices: their interface name holds both filters and one of the addresses.
    std::vector<BleDevice> mouseDevices(const Target& target, std::vector<BleDevice> devices);
    void stopNotifications();
    void onNotification(const uint8_t* data, size_t length);

    BleGatt& gatt_;
    HidApi& hid_;
    LinkState& links_;
    TimerService& timers_;
    UiSink& ui_;
    StatusDecoder& decoder_;

    mutable std::mutex targetMutex_; // guards the pointer only; the Target itself never changes
    std::shared_ptr<const Target> target_;
    // User-interface thread only.
    std::vector<BleGatt::Registration> registrations_;
};

} // namespace velkaro
