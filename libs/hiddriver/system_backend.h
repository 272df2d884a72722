// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The driver library's backend on this system: libudev (sysfs only, so it works where no udev
// daemon runs) lists the hidraw nodes with their parents' HID_ID and report descriptors, hidapi
// opens and uses them, and the monitor listens to the udev daemon's hidraw events, or to the
// kernel's own uevents where no daemon runs (/run/udev/control missing).

#include "libs/hiddriver/driver_backend.h"

#include <optional>
#include <string_view>

namespace velkaro::hiddriver {

// "0003:00001D57:0000FA01" -> vendor 0x1D57, product 0xFA01.
bool parseHidId(const char* hidId, uint16_t& vendorId, uint16_t& productId);
// Whether one kernel uevent ("add@/devices/...\0ACTION=add\0...\0SUBSYSTEM=hidraw\0...") is about a
// hidraw node.
bool isHidrawUevent(const char* data, size_t length);

class SystemBackend final : public Backend {
  public:
    std::vector<HidInterface> interfaces(uint16_t vendorId, uint16_t productId) override;
    std::unique_ptr<Device> open(const std::string& devnode) override;
    std::unique_ptr<Monitor> openMonitor() override;
};

} // namespace velkaro::hiddriver
