// SPDX-License-Identifier: GPL-3.0-or-later
// velkaro-cli's Bluetooth LE: the mouse over BlueZ on the system bus, as the utility reaches it.
#include "cli/device_session.h"

#include "links/bluez/bluez_ble_gatt.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace velkaro::cli {

std::unique_ptr<BleGatt> makeSystemBleGatt() {
    static int argc = 1;
    static char name[] = "velkaro-cli";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv); // for the whole run
    return std::make_unique<BluezBleGatt>(QDBusConnection::systemBus());
}

} // namespace velkaro::cli
