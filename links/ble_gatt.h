// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's Bluetooth LE GATT access, behind one interface: BlueZ over D-Bus in the program
// (links/bluez), the simulated mouse in tests and in the demo (sim/simulated_ble_gatt.h).
//
// Threads: every call may come from any thread (the subscription from the user-interface thread,
// writes from the apply worker) and must be safe against the others. Value listeners run on the
// backend's own notification thread, never on a caller's thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velkaro {

// The mouse's characteristics: commands are written to 0xFEE3, status reports arrive as
// notifications of 0xFEE4. Lower case, as BlueZ gives UUIDs.
inline constexpr const char* kBleCommandUuid = "0000fee3-0000-1000-8000-00805f9b34fb";
inline constexpr const char* kBleNotifyUuid = "0000fee4-0000-1000-8000-00805f9b34fb";

// Vendor id sources of the device id (the "02" in "VID&02045E").
inline constexpr uint8_t kBleVendorSourceBluetooth = 1;
inline constexpr uint8_t kBleVendorSourceUsb = 2;

// One Bluetooth device the system knows (paired or seen), connected or not.
struct BleDevice {
    std::string id;      // the backend's name for it (BlueZ: the object path)
    std::string address; // as the backend gives it, e.g. "C0:FF:EE:12:34:56"
    bool connected = false;
    uint8_t vendorSource = 0; // 0 when the device id is unknown
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;
    bool operator==(const BleDevice&) const = default;
};

struct BleCharacteristic {
    std::string id;          // the backend's name for it (BlueZ: the object path)
    std::string uuid;        // 128-bit, lower case
    bool writable = false;   // write or write without response
    bool notifiable = false; // notify or indicate
    bool operator==(const BleCharacteristic&) const = default;
};

class BleGatt {
  public:
    using ValueListener = std::function<void(const uint8_t* data, size_t length)>;
    // 0 stands for no registration.
    using Registration = uint64_t;

    virtual ~BleGatt() = default;
    // Every Bluetooth device the system knows, in the system's order.
    virtual std::vector<BleDevice> devices() = 0;
    // The GATT characteristics of one device, over all of its services; empty when it has none
    // or is gone.
    virtual std::vector<BleCharacteristic> characteristics(const std::string& deviceId) = 0;
    // Writes the value with a write request (a write command when the characteristic takes only
    // those); true when the device took it.
    virtual bool writeValue(const std::string& characteristicId, const uint8_t* data, size_t length) = 0;
    // Switches notifications on and hands every new value to the listener, on the backend's
    // notification thread. 0 when it fails.
    virtual Registration startNotify(const std::string& characteristicId, ValueListener listener) = 0;
    // Switches them off. When it returns the listener is not running and is never called again; so
    // a listener must not call stopNotify itself.
    virtual void stopNotify(Registration registration) = 0;

    // Backends that learn of connections by themselves (BlueZ: a device's Connected and
    // ServicesResolved, and BlueZ itself coming and going) say so here; the link then takes their
    // word over the HID node, which may outlive the connection or be left over from an earlier one.
    virtual bool tracksConnections() const { return false; }
    // `changed` runs on the backend's thread after each such change and must only pass the news on;
    // connectedDevices() tells the state. Null stops it: once that call returns, `changed` is not
    // running and is never called again.
    virtual void watchConnections(std::function<void()> changed) { (void)changed; }
    // The devices connected with their services resolved, as last learned; asks nobody, so it
    // never blocks.
    virtual std::vector<BleDevice> connectedDevices() { return {}; }
    // devices() and characteristics() as the backend last learned them, where it follows them
    // itself, without asking anyone: for the user-interface thread, which must never wait on the
    // system's Bluetooth service. Elsewhere the same as the asking forms.
    virtual std::vector<BleDevice> knownDevices() { return devices(); }
    virtual std::vector<BleCharacteristic> knownCharacteristics(const std::string& deviceId) {
        return characteristics(deviceId);
    }
};

// Where the system offers no Bluetooth LE access: no device is known, nothing is written.
class NoBleGatt final : public BleGatt {
  public:
    std::vector<BleDevice> devices() override { return {}; }
    std::vector<BleCharacteristic> characteristics(const std::string&) override { return {}; }
    bool writeValue(const std::string&, const uint8_t*, size_t) override { return false; }
    Registration startNotify(const std::string&, ValueListener) override { return 0; }
    void stopNotify(Registration) override {}
};

// "usb:v045Ep0091d0001" or "bluetooth:v..." into the device's vendor source, vendor, product and
// version; false (nothing changed) when it is not such a text.
bool parseBleModalias(const std::string& modalias, BleDevice& device);

} // namespace velkaro
