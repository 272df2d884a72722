// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scripted BleGatt for the link tests, and a watchdog for the threaded ones.

#include "common/watchdog.h"
#include "links/ble_gatt.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velkaro::test {

using Bytes = std::vector<uint8_t>;

inline constexpr const char* kMouseAddress = "C0:FF:EE:12:34:56";

// Devices and characteristics as a test sets them; records writes and registrations. Values are
// notified on the caller's thread of notify(), which stands for the system's notification thread.
class FakeBleGatt final : public BleGatt {
  public:
    // The link sees the two halves through separate calls: devices() returns the facts, and
    // characteristics() the list for one id.
    struct Device {
        BleDevice info;
        std::vector<BleCharacteristic> characteristics;
    };
    struct Write {
        std::string characteristic;
        Bytes value;
        bool operator==(const Write&) const = default;
    };

    // The mouse as BlueZ shows it: 0xFEE3 and 0xFEE4 in its vendor service, battery level beside.
    static Device mouse(std::string id = "/org/bluez/hci0/dev_C0_FF_EE_12_34_56",
                        std::string address = kMouseAddress, bool connected = true) {
        // The id is copied and not moved, because the characteristic paths below are built from
        // it.
        Device d{{id, std::move(address), connected, kBleVendorSourceUsb, 0x045E, 0x0091, 0x0001}, {}};
        // Tests pick entries by position, so the order must stay. The two flags are writable and
        // notifying; the battery entry notifies as well, so a link that subscribed by flag alone
        // would pick it up.
        d.characteristics = {
            {id + "/service0010/char0011", kBleCommandUuid, true, false},
            {id + "/service0010/char0013", kBleNotifyUuid, false, true},
            {id + "/service0020/char0021", "00002a19-0000-1000-8000-00805f9b34fb", false, true}};
        return d;
    }

    void add(Device d) {
        std::lock_guard lock(mutex_);
        devices_.push_back(std::move(d));
    }
    void setConnected(const std::string& id, bool connected) {
        std::lock_guard lock(mutex_);
        for (auto& d : devices_)
            if (d.info.id == id) d.info.connected = connected;
    }
    void failWritesTo(const std::string& characteristic) {
        std::lock_guard lock(mutex_);
        failing_.insert(characteristic);
    }

    std::vector<BleDevice> devices() override {
        std::lock_guard lock(mutex_);
        // Counts calls to devices() only, so a test can tell whether the link looked for devices
        // at all.
        ++listings_;
        std::vector<BleDevice> out;
        for (const auto& d : devices_)
            out.push_back(d.info);
        return out;
    }
    std::vector<BleCharacteristic> characteristics(const std::string& deviceId) override {
        std::lock_guard lock(mutex_);
        for (const auto& d : devices_)
            if (d.info.id == deviceId) return d.characteristics;
        return {};
    }
    bool writeValue(const std::string& characteristicId, const uint8_t* data, size_t length) override {
        std::lock_guard lock(mutex_);
        // Only ids named through failWritesTo() are refused. Unknown, unwritable or disconnected
        // targets are accepted and recorded, so leaving them out is up to the link under test.
        if (failing_.count(characteristicId)) return false;
        writes_.push_back({characteristicId, Bytes(data, data + length)});
        return true;
    }
    Registration startNotify(const std::string& characteristicId, ValueListener listener) override {
        std::lock_guard lock(mutex_);
        // Numbers start at 1 and are not reused, so 0 is never handed out as a registration.
        const Registration r = next_++;
        listeners_[r] = {characteristicId, std::move(listener)};
        return r;
    }
    void stopNotify(Registration registration) override {
        std::lock_guard lock(mutex_);
        listeners_.erase(registration);
        // Recorded even if the registration is unknown or already gone, so a second stop of the
        // same one raises the count that stopped() returns.
        stopped_.push_back(registration);
    }

    // Hands the value to every listener of the characteristic, as its notification would.
    void notify(const std::string& characteristicId, const Bytes& value) {
        // The lock is held while the listeners run, so stopNotify() on another thread returns only
        // after a running listener has finished. A listener must not call back into this object:
        // the mutex is not recursive and the call would deadlock.
        std::lock_guard lock(mutex_);
        for (auto& [r, entry] : listeners_)
            if (entry.first == characteristicId) entry.second(value.data(), value.size());
    }

    std::vector<Write> writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    std::vector<std::string> subscribed() const {
        std::lock_guard lock(mutex_);
        // The ids come out in order of registration, and one subscribed twice appears twice, which
        // lets a test notice a duplicate subscription.
        std::vector<std::string> out;
        for (const auto& [r, entry] : listeners_)
            out.push_back(entry.first);
        return out;
    }
    size_t stopped() const {
        std::lock_guard lock(mutex_);
        return stopped_.size();
    }
    int listings() const {
        std::lock_guard lock(mutex_);
        return listings_;
    }

  private:
    // Mutable so that the const getters can lock too. They return copies, which stay valid while
    // other threads go on writing.
    mutable std::mutex mutex_;
    std::vector<Device> devices_;
    std::set<std::string> failing_;
    std::vector<Write> writes_;
    std::map<Registration, std::pair<std::string, ValueListener>> listeners_;
    std::vector<Registration> stopped_;
    Registration next_ = 1;
    int listings_ = 0;
};

} // namespace velkaro::test
