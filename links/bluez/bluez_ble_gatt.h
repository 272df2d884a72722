// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// BleGatt over BlueZ's D-Bus API: devices and their addresses from org.bluez.Device1 (the device
// id from its Modalias), characteristics from org.bluez.GattService1 and GattCharacteristic1 under
// the device, WriteValue, StartNotify and StopNotify, and the Value changes of a characteristic.
//
// Threads: the calls are blocking D-Bus calls and may come from any thread; QDBusConnection is
// thread-safe. Value changes are delivered on a thread of this object's own, where its receiver
// object lives. The registrations are under one mutex that is also held while a listener runs, so
// that stopNotify returns only when the listener is done and will not be called again.

#include "links/ble_gatt.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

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

    // Called by the receiver on the notification thread.
    void deliver(const QString& path, const QByteArray& value);

  private:
    struct Entry {
        QString path;
        ValueListener listener;
    };
    bool call(const QString& path, const QString& interface, const QString& method, const QVariantList& args,
              QString* error = nullptr);
    void unwatchLocked(const QString& path);

    QDBusConnection bus_;
    int timeoutMs_;
    std::unique_ptr<QThread> thread_;
    BluezReceiver* receiver_ = nullptr; // lives on thread_, deleted after it ends

    std::mutex mutex_;
    std::map<Registration, Entry> entries_;
    std::map<QString, int> watched_; // signal connections by characteristic path, with their users
    Registration next_ = 1;
};

} // namespace velkaro
