// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/udev_notifications.h"

#include "platform/hid_path.h"
#include "platform/hidapi_device.h"

#include <libudev.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace velkaro {

namespace {

constexpr const char* kUdevControl = "/run/udev/control";
constexpr unsigned kKernelGroup = 1; // the kernel's uevent multicast group; udevd re-sends on 2
constexpr size_t kMaxUevent = 8192;

std::optional<std::string> sysfsName(udev* u, const std::string& syspath) {
    if (!u) return std::nullopt;
    udev_device* device = udev_device_new_from_syspath(u, syspath.c_str());
    if (!device) return std::nullopt;
    std::optional<std::string> name;
    if (auto facts = hidrawInterfaceFacts(device)) name = hidInterfaceName(*facts);
    udev_device_unref(device);
    return name;
}

bool safeDevpath(const std::string& devpath) {
    // DEVPATH is joined to /sys; a message must not point anywhere else, so no ".." component,
    // in the middle or at the end.
    const bool endsInParent = devpath.size() >= 3 && devpath.compare(devpath.size() - 3, 3, "/..") == 0;
    return devpath.rfind("/devices/", 0) == 0 && devpath.find("/../") == std::string::npos && !endsInParent &&
           devpath.find('\0') == std::string::npos;
}

} // namespace

std::optional<KernelUevent> parseKernelUevent(const char* data, size_t length) {
    if (data == nullptr || length == 0) return std::nullopt;
    std::string_view all(data, length);
    const size_t headerEnd = all.find('\0');
    const std::string_view header = all.substr(0, headerEnd);
    const size_t at = header.find('@');
    if (at == std::string_view::npos || at == 0 || header.substr(0, 7) == "libudev") return std::nullopt;

    KernelUevent event;
    size_t pos = headerEnd == std::string_view::npos ? all.size() : headerEnd + 1;
    while (pos < all.size()) {
        size_t end = all.find('\0', pos);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view field = all.substr(pos, end - pos);
        const size_t eq = field.find('=');
        if (eq != std::string_view::npos) {
            const std::string_view key = field.substr(0, eq);
            const std::string value(field.substr(eq + 1));
            if (key == "ACTION")
                event.action = value;
            else if (key == "DEVPATH")
                event.devpath = value;
            else if (key == "SUBSYSTEM")
                event.subsystem = value;
            else if (key == "DEVNAME")
                event.devname = value;
        }
        pos = end + 1;
    }
    if (event.action.empty()) event.action = std::string(header.substr(0, at));
    if (event.devpath.empty()) event.devpath = std::string(header.substr(at + 1));
    if (event.devpath.empty()) return std::nullopt;
    return event;
}

UdevNotifications::UdevNotifications(Source source, HidNodeNames& names) : source_(source), names_(names) {
    nameOfNewNode_ = [this](const std::string& syspath) { return sysfsName(udev_, syspath); };
}

UdevNotifications::~UdevNotifications() {
    stop();
}

bool UdevNotifications::start(Listener listener) {
    stop();
    listener_ = std::move(listener);
    // libudev reads sysfs without the daemon, so naming works either way.
    udev_ = udev_new();
    bool daemon = access(kUdevControl, F_OK) == 0;
    if (source_ == Source::UdevDaemon) daemon = true;
    if (source_ == Source::Kernel) daemon = false;
    const bool opened = daemon ? openUdevMonitor() : openKernelSocket();
    if (!opened) {
        stop();
        return false;
    }
    rememberPresentNodes();
    return true;
}

void UdevNotifications::stop() {
    if (monitor_) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    } else if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = -1;
    if (udev_) {
        udev_unref(udev_);
        udev_ = nullptr;
    }
    kernel_ = false;
}

bool UdevNotifications::openUdevMonitor() {
    if (!udev_) return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return false;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return false;
    }
    fd_ = udev_monitor_get_fd(monitor_);
    kernel_ = false;
    return fd_ >= 0;
}

bool UdevNotifications::openKernelSocket() {
    const int s = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (s < 0) return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelGroup;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        close(s);
        return false;
    }
    fd_ = s;
    kernel_ = true;
    return true;
}

void UdevNotifications::rememberPresentNodes() {
    if (!udev_) return;
    udev_enumerate* e = udev_enumerate_new(udev_);
    if (!e) return;
    udev_enumerate_add_match_subsystem(e, "hidraw");
    udev_enumerate_scan_devices(e);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
        const char* syspath = udev_list_entry_get_name(entry);
        udev_device* device = syspath ? udev_device_new_from_syspath(udev_, syspath) : nullptr;
        if (!device) continue;
        const auto facts = hidrawInterfaceFacts(device);
        if (facts && !facts->devnode.empty()) names_.remember(facts->devnode, hidInterfaceName(*facts));
        udev_device_unref(device);
    }
    udev_enumerate_unref(e);
}

void UdevNotifications::dispatch() {
    if (fd_ < 0) return;
    if (kernel_) {
        dispatchKernel();
    } else {
        dispatchUdev();
    }
}

void UdevNotifications::dispatchUdev() {
    // The monitor's socket is non-blocking: this ends when nothing more is waiting.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        const char* syspath = udev_device_get_syspath(device);
        if (action && node) handleEvent(action, node, syspath ? syspath : "");
        udev_device_unref(device);
    }
}

void UdevNotifications::dispatchKernel() {
    std::array<char, kMaxUevent> buffer;
    for (;;) {
        sockaddr_nl from{};
        iovec io{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        const ssize_t n = recvmsg(fd_, &message, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // EAGAIN: drained; anything else: try again on the next wake-up
        }
        if (n == 0) return;
        // Only the kernel speaks on this group; anything else (a process sending to it) is ignored,
        // as is a message cut short by the buffer.
        if (message.msg_namelen != sizeof from || from.nl_pid != 0 || (message.msg_flags & MSG_TRUNC))
            continue;
        handleKernelMessage(buffer.data(), size_t(n));
    }
}

void UdevNotifications::handleKernelMessage(const char* data, size_t length) {
    const auto event = parseKernelUevent(data, length);
    if (!event || event->subsystem != "hidraw" || !safeDevpath(event->devpath)) return;
    const std::string devname = event->devname.empty() ? baseName(event->devpath) : event->devname;
    if (devname.empty() || devname.find('/') != std::string::npos || devname.find("..") != std::string::npos)
        return;
    handleEvent(event->action, "/dev/" + devname, "/sys" + event->devpath);
}

void UdevNotifications::handleEvent(std::string_view action, const std::string& devnode,
                                    const std::string& syspath) {
    if (action == "add") {
        std::optional<std::string> name = nameOfNewNode_ ? nameOfNewNode_(syspath) : std::nullopt;
        if (!name) return;
        names_.remember(devnode, *name);
        if (listener_) listener_({DeviceChange::Kind::Arrival, *name});
    } else if (action == "remove") {
        const std::optional<std::string> name = names_.nameOf(devnode);
        if (!name) return;
        names_.forget(devnode);
        if (listener_) listener_({DeviceChange::Kind::Removal, *name});
    }
}

} // namespace velkaro
