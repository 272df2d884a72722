// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/bluez/bluez_ble_factory.h"

#include "links/bluez/bluez_ble_gatt.h"

#include <QDBusConnection>

namespace velkaro {

// Builds the BlueZ implementation on Qt's shared system bus connection; the caller owns the
// result.
std::unique_ptr<BleGatt> makeSystemBleGatt() {
    return std::make_unique<BluezBleGatt>(QDBusConnection::systemBus());
}

} // namespace velkaro
