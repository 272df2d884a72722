// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/sim_control.h"

#include "sim/hid_api_factory.h"
#include "sim/simulated_wired.h"

#include <charconv>
#include <vector>

namespace velkaro {

namespace {

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

} // namespace

bool runSimCommand(SimulatedHid& hid, std::string_view line, std::string& error) {
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) return true;
    if ((w[0] == "plug" || w[0] == "unplug") && w.size() == 2 && w[1] == kSimWiredName) {
        if (!setSimulatedCable(w[0] == "plug")) {
            error = "no simulated cable";
            return false;
        }
        return true;
    }
    if ((w[0] == "plug" || w[0] == "unplug") && w.size() == 2 && w[1] == kSimBleName) {
        if (w[0] == "plug") {
            hid.plugBleMouse();
            return true;
        }
        if (!hid.unplugBleMouse()) {
            error = "the Bluetooth LE mouse is not connected";
            return false;
        }
        return true;
    }
    if ((w[0] == "plug" || w[0] == "unplug") && w.size() == 2) {
        const auto kind = simReceiverKindFromName(std::string(w[1]));
        if (!kind) {
            error = "unknown receiver: " + std::string(w[1]);
            return false;
        }
        if (w[0] == "plug") {
            hid.plug(*kind);
            return true;
        }
        if (!hid.unplug(*kind)) {
            error = "no such receiver plugged: " + std::string(w[1]);
            return false;
        }
        return true;
    }
    if (w[0] == "battery" && (w.size() == 2 || (w.size() == 3 && w[2] == "charging"))) {
        int level = -1;
        const auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), level);
        if (ec != std::errc() || end != w[1].data() + w[1].size() || level < 0 || level > 100) {
            error = "battery level must be 0 to 100";
            return false;
        }
        hid.setBattery(level, w.size() == 3);
        return true;
    }
    if (w[0] == "reports" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        hid.setPeriodicReports(w[1] == "on");
        return true;
    }
    if (w[0] == "deny" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        hid.setOpenDenied(w[1] == "on");
        return true;
    }
    error = "unknown command: " + std::string(line.substr(0, 80));
    return false;
}

} // namespace velkaro
