// SPDX-License-Identifier: GPL-3.0-or-later
// velkaro-cli without Qt: no BlueZ client, so Bluetooth LE is seen only as the simulated mouse.
#include "cli/device_session.h"

namespace velkaro::cli {

std::unique_ptr<BleGatt> makeSystemBleGatt() {
    return nullptr;
}

} // namespace velkaro::cli
