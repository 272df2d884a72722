// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's BleGatt: BlueZ on the system bus. Needs a QCoreApplication. Whether the program
// talks to it or to the simulated mouse is the wiring's choice (wiring/seams.h).

#include "links/ble_gatt.h"

#include <memory>

namespace velkaro {

std::unique_ptr<BleGatt> makeSystemBleGatt();

} // namespace velkaro
