// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's BleGatt: the simulated mouse's under VELKARO_SIMULATE (sim/simulated_ble_factory.h),
// else BlueZ on the system bus. Needs a QCoreApplication; hid is the HidApi that
// makeHidApiFromEnvironment made.

#include "links/ble_gatt.h"
#include "platform/hid_api.h"

#include <memory>

namespace velkaro {

std::unique_ptr<BleGatt> makeBleGattFromEnvironment(HidApi& hid);

} // namespace velkaro
