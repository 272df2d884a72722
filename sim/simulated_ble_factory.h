// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which BleGatt the program talks to. With VELKARO_SIMULATE set and non-empty, the simulated
// mouse's GATT side over the simulated HID that makeHidApiFromEnvironment made (connected when the
// list names "ble"); otherwise the system's, made by makeReal (BlueZ: makeBleGattFromEnvironment in
// links/bluez/bluez_ble_factory.h, which the program calls).

#include "links/ble_gatt.h"
#include "platform/hid_api.h"

#include <functional>
#include <memory>

namespace velkaro {

using RealBleGattMaker = std::function<std::unique_ptr<BleGatt>()>;

std::unique_ptr<BleGatt> makeBleGattFromEnvironment(HidApi& hid, const RealBleGattMaker& makeReal);

} // namespace velkaro
