// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mouse on its cable (1D57:FA01), played through /dev/uhid with the interfaces the driver
// library's table names (libs/hiddriver/wired_interfaces.h): the pointer, the report device
// (status input 0x03, framed output 0x04) and the feature device (feature 0x05), three kernel HID
// devices whose phys share one USB device part, as usbhid names them.

#include "uhid_device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velkaro::vm {

inline constexpr const char* kWiredPort = "usb-0000:00:14.0-6";

std::vector<uint8_t> wiredPointerDescriptor();
std::vector<uint8_t> wiredReportDescriptor();
std::vector<uint8_t> wiredFeatureDescriptor();

class UhidWiredMouse {
  public:
    // The report device last, so the mouse is complete when the library announces it.
    static std::unique_ptr<UhidWiredMouse> create(const std::string& port, std::string* error);

    UhidDevice& pointer() { return *pointer_; }
    UhidDevice& reportDevice() { return *report_; }
    UhidDevice& featureDevice() { return *feature_; }

  private:
    UhidWiredMouse() = default;
    std::unique_ptr<UhidDevice> pointer_;
    std::unique_ptr<UhidDevice> feature_;
    std::unique_ptr<UhidDevice> report_;
};

} // namespace velkaro::vm
