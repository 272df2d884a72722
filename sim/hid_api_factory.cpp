// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/hid_api_factory.h"

namespace velkaro {

std::unique_ptr<SimulatedHid> makeSimulatedHid(Clock& clock, const std::vector<std::string>& names,
                                               SimOptions options) {
    auto hid = std::make_unique<SimulatedHid>(clock, std::move(options));
    for (const std::string& name : names) {
        if (name == kSimDeniedName) {
            hid->setOpenDenied(true);
            continue;
        }
        if (name == kSimBleName) {
            hid->plugBleMouse();
            continue;
        }
        // Unknown names are skipped, so one typo does not hide the other receivers.
        if (auto kind = simReceiverKindFromName(name)) hid->plug(*kind);
    }
    return hid;
}

} // namespace velkaro
