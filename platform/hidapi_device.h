// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real HidApi: hidapi's hidraw backend for the calls, libudev (sysfs only, so it works where
// no udev daemon runs) for the parent facts that name each interface.

#include "platform/hid_api.h"
#include "platform/hid_path.h"

#include <mutex>
#include <optional>
#include <string>

struct udev_device;

namespace velkaro {

// Facts of one hidraw device for hidInterfaceName: ids and bus from the parent HID device's
// HID_ID, the physical device from HID_PHYS (or HID_UNIQ on Bluetooth), the interface number from
// the parent USB interface. Nothing when the device is not a hidraw node with a HID parent.
std::optional<HidInterfaceFacts> hidrawInterfaceFacts(udev_device* hidraw);

class HidapiBackend final : public HidApi {
  public:
    HidapiBackend();
    ~HidapiBackend() override;
    int init() override;
    std::vector<HidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override;
    // Accepts the program's names (mapped back to their node) and bare /dev/hidraw nodes.
    HidHandle openPath(const std::string& path) override;
    std::string openError() override;
    bool openDenied() override;

  private:
    bool initialised_ = false;
    std::mutex openErrorMutex_;
    std::string openError_;
    bool openDenied_ = false;
};

} // namespace velkaro
