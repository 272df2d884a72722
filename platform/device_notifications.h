// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Arrival and removal of device interfaces. The interface name has the form the device-change
// handler tests: \\?\HID#VID_1D57&PID_FA65&MI_01&LNX&<device>&<devnode> (see hid_path.h).

#include <functional>
#include <string>

namespace velkaro {

struct DeviceChange {
    enum class Kind { Arrival, Removal };
    Kind kind;
    std::string interfaceName;
};

class DeviceNotifications {
  public:
    using Listener = std::function<void(const DeviceChange&)>;
    virtual ~DeviceNotifications() = default;
    // The listener is called on the thread that dispatches notifications (the user-interface thread
    // in the program; the caller of plug()/unplug() in the simulation).
    virtual bool start(Listener listener) = 0;
    virtual void stop() = 0;
};

} // namespace velkaro
