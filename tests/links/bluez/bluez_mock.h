// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in BlueZ for the backend tests: a private D-Bus daemon with python3-dbusmock's bluez5
// template on it, and the GATT services and characteristics the tests add through the mock's own
// interface. Each fixture gets a bus of its own; both processes end with it.

#include "common/private_session_bus.h"
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace velkaro::test {

inline const QString kMockAdapter = QStringLiteral("hci0");

class BluezMock {
  public:
    BluezMock();
    BluezMock(const BluezMock&) = delete;
    BluezMock& operator=(const BluezMock&) = delete;

    // Empty when the bus and the mock are up.
    const QString& error() const { return service_.error(); }
    QDBusConnection bus() const;

    QString addAdapter();
    // A paired device with that device id (Modalias), connected or not. Returns its object path.
    QString addDevice(const QString& address, const QString& alias, const QString& modalias, bool connected);
    QString addService(const QString& device, const QString& name, const QString& uuid);
    // writeCode: Python run by the mock for each WriteValue (args[0] is the value); empty: accept.
    QString addCharacteristic(const QString& service, const QString& name, const QString& uuid,
                              const QStringList& flags, const QString& writeCode = {});
    void setConnected(const QString& address, bool connected);
    // Changes Device1 properties of the device at that path, signalling only those.
    void updateDevice(const QString& device, const QVariantMap& properties);
    // The characteristic's Value changes, as a notification of the device does.
    void notify(const QString& characteristic, const QByteArray& value);

    // The values of every WriteValue the characteristic got, in order.
    QList<QByteArray> writes(const QString& characteristic);
    int calls(const QString& path, const QString& method);

  private:
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args);

    testing::StandInService service_;
};

} // namespace velkaro::test
