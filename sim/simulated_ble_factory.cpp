// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/simulated_ble_factory.h"

#include "sim/simulated_ble_gatt.h"
#include "sim/simulated_hid.h"

#include <cstdlib>

namespace velkaro {

std::unique_ptr<BleGatt> makeBleGattFromEnvironment(HidApi& hid, const RealBleGattMaker& makeReal) {
    const char* simulate = std::getenv("VELKARO_SIMULATE");
    if (simulate != nullptr && *simulate != '\0') {
        // The simulation never reaches real devices, so without "ble" its mouse simply stays away.
        if (auto* simulated = dynamic_cast<SimulatedHid*>(&hid))
            return std::make_unique<SimulatedBleGatt>(*simulated);
    }
    return makeReal ? makeReal() : nullptr;
}

} // namespace velkaro
