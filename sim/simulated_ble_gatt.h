// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated mouse's Bluetooth LE side behind BleGatt: one known device (045E:0091, paired),
// connected while the SimulatedHid lists its Bluetooth HID node (plugBleMouse), with the command
// characteristic 0xFEE3, the status characteristic 0xFEE4 and a battery level characteristic that
// is not the link's. Writes reach the same SimulatedMouse as the receivers' reports and are logged
// to VELKARO_SIM_LOG by the SimulatedHid. Status values are notified on a thread of this object's
// own, as the system's notification thread would: battery once after a subscription, then every
// device-side change made through the hooks below.
//
// Threads: every member may be called from any thread. The queue has its own mutex; the
// registrations have another, held while a listener runs, so stopNotify waits for a running one.

#include "links/ble_gatt.h"
#include "sim/simulated_hid.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace velkaro {

inline constexpr const char* kSimBleDeviceId = "/sim/bluetooth/mouse";
inline constexpr const char* kSimBleCommandCharacteristic = "/sim/bluetooth/mouse/service0010/char0011";
inline constexpr const char* kSimBleStatusCharacteristic = "/sim/bluetooth/mouse/service0010/char0013";
inline constexpr const char* kSimBleBatteryCharacteristic = "/sim/bluetooth/mouse/service0020/char0021";

class SimulatedBleGatt final : public BleGatt {
  public:
    explicit SimulatedBleGatt(SimulatedHid& hid);
    ~SimulatedBleGatt() override; // ends the notification thread; queued values are dropped
    SimulatedBleGatt(const SimulatedBleGatt&) = delete;
    SimulatedBleGatt& operator=(const SimulatedBleGatt&) = delete;

    std::vector<BleDevice> devices() override;
    std::vector<BleCharacteristic> characteristics(const std::string& deviceId) override;
    bool writeValue(const std::string& characteristicId, const uint8_t* data, size_t length) override;
    Registration startNotify(const std::string& characteristicId, ValueListener listener) override;
    void stopNotify(Registration registration) override;

    // The mouse's side. connect and disconnect plug and unplug its Bluetooth HID node, which the
    // device notifications report.
    void connect();
    void disconnect();
    bool connected() const;
    void pressDpiButton();
    void setBattery(int level, bool charging);
    void setLightingModeOnDevice(int mode);
    // Any value, as the mouse would notify it on 0xFEE4 (nothing while disconnected).
    void notify(std::vector<uint8_t> value);

    // Test hooks.
    // Waits until every queued value has been handed to the listeners; false on timeout.
    bool waitDelivered(std::chrono::milliseconds timeout) const;
    std::vector<std::vector<uint8_t>> writes() const; // every value written into 0xFEE3
    size_t registrations() const;

  private:
    void run();
    std::vector<uint8_t> batteryValue() const;

    SimulatedHid& hid_;

    mutable std::mutex queueMutex_;
    mutable std::condition_variable wake_;
    mutable std::condition_variable idle_;
    std::deque<std::vector<uint8_t>> queue_;
    bool delivering_ = false;
    bool stopping_ = false;
    std::vector<std::vector<uint8_t>> writes_; // under queueMutex_

    mutable std::mutex listenersMutex_;
    std::map<Registration, ValueListener> listeners_; // 0xFEE4 registrations
    std::map<Registration, std::string> others_;      // registrations of other characteristics
    Registration next_ = 1;

    std::thread thread_; // last: starts once everything above exists
};

} // namespace velkaro
