// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mouse as a Bluetooth LE peripheral on one of the guest's virtual controllers, over BlueZ's
// own D-Bus API: a GATT application (GattManager1.RegisterApplication) with the vendor service
// 0xFEE0, its command characteristic 0xFEE3 (write, write without response) and status
// characteristic 0xFEE4 (read, write, notify), and an advertisement of 0xFEE0
// (LEAdvertisingManager1.RegisterAdvertisement). bluetoothd's Device Information Service gives the
// PnP ID (main.conf's DeviceID). It has a bus connection and a thread of its own, so that it answers
// bluetoothd while the test thread waits on a blocking call.

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

class QThread;

namespace velkaro::vm {

class PeripheralObjects;

class BlePeripheral {
  public:
    // adapter: "/org/bluez/hci1". Empty error() when both registrations were accepted.
    explicit BlePeripheral(const QString& adapter);
    ~BlePeripheral();
    BlePeripheral(const BlePeripheral&) = delete;
    BlePeripheral& operator=(const BlePeripheral&) = delete;

    const QString& error() const { return error_; }
    // Takes the advertisement off the air and puts it on again; empty when bluetoothd accepted
    // both. The virtual controllers (btvirt) report an advertisement to a scanner only when one of
    // the two switches on, never again while both stay on: a central that dropped that one report
    // sees the mouse only after such a new start.
    QString advertiseAgain();
    // A new value of 0xFEE4, sent to the central when it has switched notifications on.
    void notify(const QByteArray& value);
    bool notifying() const;
    // Every value written to 0xFEE3, in order; and to 0xFEE4.
    QList<QByteArray> commandWrites() const;
    QList<QByteArray> statusWrites() const;
    void clearWrites();
    // How long a write to 0xFEE3 is held before it is answered (to drop the link meanwhile).
    void setWriteDelayMs(int ms);

  private:
    friend class PeripheralObjects;
    QString advertise();
    QString advertisingCall(const QString& method);

    QString adapter_;
    QString error_;
    QDBusConnection bus_;
    std::unique_ptr<QThread> thread_;
    PeripheralObjects* objects_ = nullptr;
    bool advertising_ = false;

    mutable std::mutex mutex_;
    QList<QByteArray> commandWrites_;
    QList<QByteArray> statusWrites_;
    bool notifying_ = false;
    int writeDelayMs_ = 0;
};

} // namespace velkaro::vm
