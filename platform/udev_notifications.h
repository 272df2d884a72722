// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device arrivals and removals of hidraw nodes, as device-change records whose interface names
// have the program's form (hid_path.h). Listens to the udev daemon's events, or, where no daemon
// runs (no /run/udev/control), to the kernel's own uevents.
//
// Thread: everything here runs on the user-interface thread, which watches fd() and calls
// dispatch() when it is readable; the listener runs inside dispatch(). A node's name is built when
// it is seen at start or at "add" and kept by devnode, because at "remove" its parents are gone.

#include "platform/device_notifications.h"
#include "platform/hid_path.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct udev;
struct udev_monitor;

namespace velkaro {

// One kernel uevent: "add@/devices/...\0ACTION=add\0DEVPATH=...\0SUBSYSTEM=hidraw\0DEVNAME=hidraw3\0...".
struct KernelUevent {
    std::string action;
    std::string devpath;
    std::string subsystem;
    std::string devname; // as the kernel gives it, relative to /dev
};

// Nothing for a message that is not a well-formed kernel uevent (the udev daemon's own messages
// start with "libudev" and are refused here too).
std::optional<KernelUevent> parseKernelUevent(const char* data, size_t length);

class UdevNotifications final : public DeviceNotifications {
  public:
    enum class Source { Automatic, UdevDaemon, Kernel };
    // The name of a node that has just appeared, from its sysfs path; nothing when it is no HID
    // device. The default reads sysfs through libudev.
    using NameOfNewNode = std::function<std::optional<std::string>(const std::string& syspath)>;

    explicit UdevNotifications(Source source = Source::Automatic, HidNodeNames& names = hidNodeNames());
    ~UdevNotifications() override;
    UdevNotifications(const UdevNotifications&) = delete;
    UdevNotifications& operator=(const UdevNotifications&) = delete;

    // Opens the monitor and names every hidraw node present. False when no monitor could be
    // opened; the program then sees no arrivals, as without notifications.
    bool start(Listener listener) override;
    void stop() override;

    int fd() const { return fd_; }
    // Reads every event waiting on fd() and delivers the hidraw arrivals and removals.
    void dispatch();
    bool usingKernelEvents() const { return kernel_; }

    // The steps of dispatch(), usable without a monitor: the listener start() would take, the
    // naming of new nodes, and the handling of one kernel message or one event of any source.
    void setListener(Listener listener) { listener_ = std::move(listener); }
    void setNameOfNewNode(NameOfNewNode f) { nameOfNewNode_ = std::move(f); }
    void handleKernelMessage(const char* data, size_t length);
    void handleEvent(std::string_view action, const std::string& devnode, const std::string& syspath);

  private:
    bool openUdevMonitor();
    bool openKernelSocket();
    void rememberPresentNodes();
    void dispatchUdev();
    void dispatchKernel();

    Source source_;
    HidNodeNames& names_;
    Listener listener_;
    NameOfNewNode nameOfNewNode_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int fd_ = -1;
    bool kernel_ = false;
};

} // namespace velkaro
