// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/simulated_ble_gatt.h"
#include "sim/mouse_wire_format.h"

namespace velkaro {

namespace {

// Puts a queue and one delivery thread between the mouse's changes and the status listeners:
// notify queues a value while the mouse is connected, and run hands it on. Connection state and
// settings are asked of the SimulatedHid each time, so nothing here can disagree with what the
// receivers show.
constexpr const char* kBatteryLevelUuid = "00002a19-0000-1000-8000-00805f9b34fb";

} // namespace

SimulatedBleGatt::SimulatedBleGatt(SimulatedHid& hid) : hid_(hid), thread_([this] { run(); }) {}

SimulatedBleGatt::~SimulatedBleGatt() {
    {
        std::lock_guard lock(queueMutex_);
        // Set under the queue mutex, so run cannot miss the wake between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool SimulatedBleGatt::connected() const {
    return hid_.bleMouseName().has_value();
}

std::vector<BleDevice> SimulatedBleGatt::devices() {
    // Paired, so the system knows it even while it is away.
    return {{kSimBleDeviceId, kSimBleMouseAddress, connected(), kBleVendorSourceUsb, 0x045E, 0x0091, 0x0001}};
}

std::vector<BleCharacteristic> SimulatedBleGatt::characteristics(const std::string& deviceId) {
    if (deviceId != kSimBleDeviceId || !connected()) return {};
    return {{kSimBleCommandCharacteristic, kBleCommandUuid, true, false},
            {kSimBleStatusCharacteristic, kBleNotifyUuid, false, true},
            {kSimBleBatteryCharacteristic, kBatteryLevelUuid, false, true}};
}

bool SimulatedBleGatt::writeValue(const std::string& characteristicId, const uint8_t* data, size_t length) {
    if (characteristicId != kSimBleCommandCharacteristic || data == nullptr || length == 0 || !connected())
        return false;
    {
        std::lock_guard lock(queueMutex_);
        writes_.emplace_back(data, data + length);
    }
    // The link layer took the write whether or not the mouse makes sense of the command.
    hid_.receiveBleCommand(data, length);
    return true;
}

BleGatt::Registration SimulatedBleGatt::startNotify(const std::string& characteristicId,
                                                    ValueListener listener) {
    // 0 means refused. Real registrations count up from 1, so the two cannot be confused.
    if (!listener || !connected()) return 0;
    const bool status = characteristicId == kSimBleStatusCharacteristic;
    if (!status && characteristicId != kSimBleBatteryCharacteristic) return 0;
    Registration r;
    {
        std::lock_guard lock(listenersMutex_);
        r = next_++;
        // Only status listeners are kept to be called. A battery level registration is merely
        // counted, and its listener is dropped.
        if (status)
            listeners_[r] = std::move(listener);
        else
            others_[r] = characteristicId;
    }
    // The mouse tells its battery state as soon as someone listens.
    if (status) notify(batteryValue());
    return r;
}

// A listener must not call this itself, since run holds the same mutex while the listener runs.
void SimulatedBleGatt::stopNotify(Registration registration) {
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(registration);
    others_.erase(registration);
}

size_t SimulatedBleGatt::registrations() const {
    std::lock_guard lock(listenersMutex_);
    return listeners_.size() + others_.size();
}

void SimulatedBleGatt::connect() {
    hid_.plugBleMouse();
}

void SimulatedBleGatt::disconnect() {
    hid_.unplugBleMouse();
}

std::vector<uint8_t> SimulatedBleGatt::batteryValue() const {
    const SimMouseSettings s = hid_.mouse().settings();
    // 1 is not charging, 2 charging and full, 3 charging below 100: level 80 on the cable gives 3,
    // 80.
    const uint8_t state = s.charging ? (s.batteryLevel >= 100 ? 2 : 3) : 1;
    return {simwire::kStatusMarker, 0x40, state, uint8_t(s.batteryLevel)};
}

void SimulatedBleGatt::pressDpiButton() {
    hid_.pressDpiButton();
    notify({simwire::kStatusMarker, 0x10, uint8_t(hid_.mouse().settings().dpiStage + 1), 0});
}

void SimulatedBleGatt::setBattery(int level, bool charging) {
    hid_.setBattery(level, charging);
    notify(batteryValue());
}

// Mode 3 is notified as 0x30, while the receivers' report carries it unshifted as 0x03.
void SimulatedBleGatt::setLightingModeOnDevice(int mode) {
    hid_.setLightingModeOnDevice(mode);
    // Over Bluetooth LE the mode travels in the high nibble.
    notify({simwire::kStatusMarker, 0x70, uint8_t((mode & 0x0F) << 4), 0});
}

void SimulatedBleGatt::notify(std::vector<uint8_t> value) {
    if (!connected()) return;
    {
        std::lock_guard lock(queueMutex_);
        if (stopping_) return;
        queue_.push_back(std::move(value));
    }
    wake_.notify_all();
}

// An empty queue is not enough: the last value has left it while listeners still work on it, which
// delivering_ covers.
bool SimulatedBleGatt::waitDelivered(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(queueMutex_);
    return idle_.wait_for(lock, timeout, [&] { return queue_.empty() && !delivering_; });
}

std::vector<std::vector<uint8_t>> SimulatedBleGatt::writes() const {
    std::lock_guard lock(queueMutex_);
    return writes_;
}

void SimulatedBleGatt::run() {
    std::unique_lock lock(queueMutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Tested before the queue is looked at, so values still waiting at the end are not
        // delivered.
        if (stopping_) return;
        std::vector<uint8_t> value = std::move(queue_.front());
        queue_.pop_front();
        delivering_ = true;
        // Released while listeners run, so they can write or notify without deadlock. Values
        // queued meanwhile wait for the next round.
        lock.unlock();
        {
            std::lock_guard listeners(listenersMutex_);
            for (auto& [r, listener] : listeners_)
                listener(value.data(), value.size());
        }
        lock.lock();
        delivering_ = false;
        idle_.notify_all();
    }
}

} // namespace velkaro
