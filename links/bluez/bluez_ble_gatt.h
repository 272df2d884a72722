// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// BleGatt over BlueZ's D-Bus API: devices and their addresses from org.bluez.Device1 (the device
// id from its Modalias), characteristics from org.bluez.GattService1 and GattCharacteristic1 under
// the device, WriteValue, StartNotify and StopNotify, and the Value changes of a characteristic.
//
// Connections: the devices' Connected, ServicesResolved, Address and Modalias are followed from
// BlueZ's signals (PropertiesChanged, InterfacesAdded and InterfacesRemoved) after one object list
// fetched without waiting, and again each time org.bluez gets a new owner (bluetoothd started or
// restarted); when it loses its owner every device counts as disconnected. So BlueZ absent at
// start leaves the link off without holding anything up, and picked up when it appears.
//
// The GATT services and characteristics are followed the same way, so knownDevices() and
// knownCharacteristics() answer from memory.
//
// Threads: devices(), characteristics() and writeValue() are blocking D-Bus calls (the apply worker
// makes them); knownDevices(), knownCharacteristics(), connectedDevices(), startNotify() and
// stopNotify() never wait on bluetoothd (the last two send their call and return at once), so
// the user-interface thread, which uses only those, never freezes on a slow or hung bluetoothd.
// QDBusConnection is thread-safe. Signals and replies are handled on a thread of this object's own, where its
// receiver object lives. The registrations are under one mutex that is also held while a listener runs, so
// that stopNotify returns only when the listener is done and will not be called again.

#include "links/ble_gatt.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <functional>

#include <map>
#include <memory>
#include <mutex>

class QThread;

namespace velkaro {

class BluezReceiver;

inline constexpr int kBluezCallTimeoutMs = 5000;

class BluezBleGatt final : public BleGatt {
  public:
    // bus: the system bus in the program, a private bus in tests; BlueZ's objects are looked for
    // under the service name org.bluez there. Needs a QCoreApplication.
    explicit BluezBleGatt(const QDBusConnection& bus, int callTimeoutMs = kBluezCallTimeoutMs);
    ~BluezBleGatt() override;
    BluezBleGatt(const BluezBleGatt&) = delete;
    BluezBleGatt& operator=(const BluezBleGatt&) = delete;

    std::vector<BleDevice> devices() override;
    std::vector<BleCharacteristic> characteristics(const std::string& deviceId) override;
    bool writeValue(const std::string& characteristicId, const uint8_t* data, size_t length) override;
    Registration startNotify(const std::string& characteristicId, ValueListener listener) override;
    void stopNotify(Registration registration) override;
    bool tracksConnections() const override { return true; }
    void watchConnections(std::function<void()> changed) override;
    std::vector<BleDevice> connectedDevices() override;
    // From what the signals told, for the user-interface thread: never waits on bluetoothd.
    std::vector<BleDevice> knownDevices() override;
    std::vector<BleCharacteristic> knownCharacteristics(const std::string& deviceId) override;

    // Called by the receiver on the notification thread.
    void deliver(const QString& path, const QByteArray& value);
    // A Device1's properties, whole (listed or added) or only those that changed.
    void updateDevice(const QString& path, const QVariantMap& properties, bool whole);
    void removeDevice(const QString& path);
    // A GattService1 (owner: its device) or GattCharacteristic1 (owner: its service) appeared.
    void updateService(const QString& path, const QString& device);
    void updateCharacteristic(const QString& path, const BleCharacteristic& characteristic,
                              const QString& service);
    void removeGattObject(const QString& path);
    // BlueZ's object list, or its end (no owner of org.bluez any more).
    void replaceDevices(const std::map<QString, QVariantMap>& devices);
    void listDevices(); // asks for the object list without waiting for it

  private:
    struct Entry {
        QString path;
        ValueListener listener;
    };
    bool call(const QString& path, const QString& interface, const QString& method, const QVariantList& args,
              QString* error = nullptr);
    void unwatchLocked(const QString& path);
    void sendWithoutWaiting(const QString& path, const QString& method);
    void connectionsChanged();

    struct DeviceState {
        BleDevice device;
        bool servicesResolved = false;
    };

    QDBusConnection bus_;
    int timeoutMs_;
    std::unique_ptr<QThread> thread_;
    BluezReceiver* receiver_ = nullptr; // lives on thread_, deleted after it ends

    std::mutex mutex_;
    std::map<Registration, Entry> entries_;
    std::map<QString, int> watched_; // signal connections by characteristic path, with their users
    Registration next_ = 1;

    std::mutex devicesMutex_;
    std::map<QString, DeviceState> devices_; // Device1 objects by path, as the signals told
    std::map<QString, QString> services_;    // GattService1 path -> its device's path
    struct KnownCharacteristic {
        BleCharacteristic characteristic;
        QString service;
    };
    std::map<QString, KnownCharacteristic> characteristics_;
    std::mutex watchMutex_; // held while the watcher runs
    std::function<void()> watcher_;
};

} // namespace velkaro
