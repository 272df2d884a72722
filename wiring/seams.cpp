// SPDX-License-Identifier: GPL-3.0-or-later
#include "wiring/seams.h"

#include "platform/hidapi_device.h"
#include "sim/hid_api_factory.h"
#include "sim/pacing_clock.h"
#include "sim/sim_device_notifications.h"
#include "sim/simulated_ble_gatt.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace velkaro {

namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers test only
// for empty. The null check must stay, as a std::string can't be built from a null pointer.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        const auto begin = item.find_first_not_of(" \t");
        const auto end = item.find_last_not_of(" \t");
        // An item of blanks alone has no first non-blank, so begin is npos and it is skipped. "
        // 2g4, ,ble" thus yields "2g4" and "ble".
        if (begin != std::string::npos) items.push_back(item.substr(begin, end - begin + 1));
    }
    return items;
}

} // namespace

SimulationRequest SimulationRequest::fromEnvironment() {
    SimulationRequest request;
    request.simulate = environment("VELKARO_SIMULATE");
    request.devices = commaList(request.simulate);
    request.logPath = environment("VELKARO_SIM_LOG");
    request.statePath = environment("VELKARO_SIM_STATE");
    const std::string fast = environment("VELKARO_SIM_FAST");
    // Only the exact text "0" turns it off; "00" or "false" counts as on.
    request.fast = !fast.empty() && std::string_view(fast) != "0";
    return request;
}

std::unique_ptr<HidApi> makeHidApi(const SimulationRequest& request, Clock& clock) {
    // The raw text decides here, not the parsed list: "," still selects the simulation, with no
    // device names.
    if (request.simulate.empty()) return std::make_unique<HidapiBackend>();
    SimOptions options;
    options.logPath = request.logPath;
    options.statePath = request.statePath;
    return makeSimulatedHid(clock, request.devices, std::move(options));
}

std::unique_ptr<HidApi> makeHidApiFromEnvironment(Clock& clock) {
    return makeHidApi(SimulationRequest::fromEnvironment(), clock);
}

std::unique_ptr<BleGatt> makeBleGatt(const SimulationRequest& request, HidApi& hid,
                                     const RealBleGattMaker& makeReal) {
    // Both the request and the actual type of hid must say simulation; if hid is something else,
    // control falls through to makeReal.
    if (!request.simulate.empty()) {
        // The simulation never reaches real devices, so without "ble" its mouse simply stays away.
        if (auto* simulated = dynamic_cast<SimulatedHid*>(&hid))
            return std::make_unique<SimulatedBleGatt>(*simulated);
    }
    // Calling an empty std::function would throw, so without a maker the result is null and
    // callers must allow for that.
    return makeReal ? makeReal() : nullptr;
}

std::unique_ptr<BleGatt> makeBleGattFromEnvironment(HidApi& hid, const RealBleGattMaker& makeReal) {
    return makeBleGatt(SimulationRequest::fromEnvironment(), hid, makeReal);
}

std::unique_ptr<SimulatedWired> makeSimulatedWired(const SimulationRequest& request, HidApi& hid) {
    const std::vector<std::string>& simulate = request.devices;
    if (simulate.empty()) return nullptr;
    SimWiredOptions options;
    options.logPath = request.logPath;
    options.statePath = request.statePath;
    options.pluggedAtStart = std::find(simulate.begin(), simulate.end(), kSimWiredName) != simulate.end();
    // The pointer form of dynamic_cast gives null instead of throwing when hid is not the
    // simulation.
    return std::make_unique<SimulatedWired>(dynamic_cast<SimulatedHid*>(&hid), options);
}

std::unique_ptr<SimulatedWired> makeSimulatedWiredFromEnvironment(HidApi& hid) {
    return makeSimulatedWired(SimulationRequest::fromEnvironment(), hid);
}

std::unique_ptr<DeviceNotifications> makeDeviceNotifications(HidApi& hid) {
    // The type of hid decides, so no request is needed.
    if (auto* simulated = dynamic_cast<SimulatedHid*>(&hid))
        return std::make_unique<SimDeviceNotifications>(*simulated);
    return nullptr;
}

Clock& pacingClock(const SimulationRequest& request, bool simulated) {
    if (simulated && request.fast) return fastPacingClock();
    return SystemClock::instance();
}

// Reads the environment anew on each call, unlike the overload that takes a request.
Clock& pacingClock(bool simulated) {
    return pacingClock(SimulationRequest::fromEnvironment(), simulated);
}

ProgramSeams wireProgramSeams(const RealBleGattMaker& makeSystemBleGatt) {
    // One request serves every seam, so all choices rest on the same reading of the variables.
    const SimulationRequest request = SimulationRequest::fromEnvironment();
    ProgramSeams seams;
    // Comes first because the other seams are chosen from, or built on, this object. It gets the
    // system clock even in fast mode, which only changes pacing.
    seams.hid = makeHidApi(request, SystemClock::instance());
    // A non-owning view that stays valid when the struct is moved, since the object itself stays
    // put, but not once hid is reset.
    seams.simulated = dynamic_cast<SimulatedHid*>(seams.hid.get());
    seams.notifications = makeDeviceNotifications(*seams.hid);
    seams.pacing = &pacingClock(request, seams.simulated != nullptr);
    seams.bleGatt = makeBleGatt(request, *seams.hid, makeSystemBleGatt);
    seams.wired = makeSimulatedWired(request, *seams.hid);
    if (seams.wired) seams.wiredEntries = SimulatedWired::entries();
    return seams;
}

} // namespace velkaro
