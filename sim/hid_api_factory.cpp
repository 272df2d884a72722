// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/hid_api_factory.h"

#include "platform/hidapi_device.h"
#include "sim/simulated_hid.h"

#include <cstdlib>
#include <sstream>

namespace velkaro {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::unique_ptr<HidApi> makeHidApiFromEnvironment(Clock& clock) {
    std::string simulate = environment("VELKARO_SIMULATE");
    if (simulate.empty()) return std::make_unique<HidapiBackend>();
    SimOptions options;
    options.logPath = environment("VELKARO_SIM_LOG");
    options.statePath = environment("VELKARO_SIM_STATE");
    auto hid = std::make_unique<SimulatedHid>(clock, options);
    std::stringstream list(simulate);
    std::string item;
    while (std::getline(list, item, ',')) {
        // Unknown names are skipped, so one typo does not hide the other receivers.
        auto begin = item.find_first_not_of(" \t");
        auto end = item.find_last_not_of(" \t");
        if (begin == std::string::npos) continue;
        const std::string name = item.substr(begin, end - begin + 1);
        if (name == kSimBleName) {
            hid->plugBleMouse();
            continue;
        }
        if (auto kind = simReceiverKindFromName(name)) hid->plug(*kind);
    }
    return hid;
}

} // namespace velkaro
