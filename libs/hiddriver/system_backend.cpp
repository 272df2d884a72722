// SPDX-License-Identifier: GPL-3.0-or-later
#include "libs/hiddriver/system_backend.h"

#include <hidapi.h>
#include <libudev.h>

#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velkaro::hiddriver {

namespace {

constexpr const char* kUdevControl = "/run/udev/control";
constexpr unsigned kKernelGroup = 1; // the kernel's uevent multicast group
constexpr size_t kMaxUevent = 8192;
constexpr size_t kMaxDescriptor = 4096; // HID_MAX_DESCRIPTOR_SIZE

std::vector<uint8_t> readDescriptor(const char* hidSyspath) {
    std::vector<uint8_t> bytes;
    if (hidSyspath == nullptr) return bytes;
    const std::string path = std::string(hidSyspath) + "/report_descriptor";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    bytes.resize(kMaxDescriptor);
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += size_t(n);
    }
    ::close(fd);
    bytes.resize(have);
    return bytes;
}

class HidapiDevice final : public Device {
  public:
    explicit HidapiDevice(hid_device* device) : device_(device) {}
    ~HidapiDevice() override { hid_close(device_); }
    int write(const uint8_t* data, size_t length) override { return hid_write(device_, data, length); }
    int read(uint8_t* data, size_t length, int timeoutMs) override {
        return hid_read_timeout(device_, data, length, timeoutMs);
    }
    int sendFeatureReport(const uint8_t* data, size_t length) override {
        return hid_send_feature_report(device_, data, length);
    }
    int getFeatureReport(uint8_t* data, size_t length) override {
        return hid_get_feature_report(device_, data, length);
    }

  private:
    hid_device* device_;
};

class KernelMonitor final : public Monitor {
  public:
    explicit KernelMonitor(int fd) : fd_(fd) {}
    ~KernelMonitor() override { ::close(fd_); }
    int fd() const override { return fd_; }
    bool drain() override {
        bool hidraw = false;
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
                // Events were dropped: look again rather than miss one.
                if (errno == ENOBUFS) hidraw = true;
                return hidraw;
            }
            if (n == 0) return hidraw;
            // Only the kernel speaks on this group.
            if (message.msg_namelen != sizeof from || from.nl_pid != 0) continue;
            if ((message.msg_flags & MSG_TRUNC) || isHidrawUevent(buffer.data(), size_t(n))) hidraw = true;
        }
    }

  private:
    int fd_;
};

class UdevMonitor final : public Monitor {
  public:
    UdevMonitor(udev* u, udev_monitor* m) : udev_(u), monitor_(m) {}
    ~UdevMonitor() override {
        udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }
    int fd() const override { return udev_monitor_get_fd(monitor_); }
    bool drain() override {
        bool any = false;
        // The filter lets hidraw events through only; the socket does not block.
        while (udev_device* d = udev_monitor_receive_device(monitor_)) {
            any = true;
            udev_device_unref(d);
        }
        return any;
    }

  private:
    udev* udev_;
    udev_monitor* monitor_;
};

std::unique_ptr<Monitor> openKernelMonitor() {
    const int s = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (s < 0) return nullptr;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelGroup;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        ::close(s);
        return nullptr;
    }
    return std::make_unique<KernelMonitor>(s);
}

std::unique_ptr<Monitor> openUdevMonitor() {
    udev* u = udev_new();
    if (!u) return nullptr;
    udev_monitor* m = udev_monitor_new_from_netlink(u, "udev");
    if (!m || udev_monitor_filter_add_match_subsystem_devtype(m, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(m) < 0) {
        if (m) udev_monitor_unref(m);
        udev_unref(u);
        return nullptr;
    }
    return std::make_unique<UdevMonitor>(u, m);
}

} // namespace

bool parseHidId(const char* hidId, uint16_t& vendorId, uint16_t& productId) {
    if (hidId == nullptr) return false;
    unsigned bus = 0, vendor = 0, product = 0;
    char end = 0;
    if (std::sscanf(hidId, "%x:%x:%x%c", &bus, &vendor, &product, &end) != 3) return false;
    if (vendor > 0xFFFF || product > 0xFFFF) return false;
    vendorId = uint16_t(vendor);
    productId = uint16_t(product);
    return true;
}

bool isHidrawUevent(const char* data, size_t length) {
    if (data == nullptr) return false;
    std::string_view all(data, length);
    constexpr std::string_view kField = "SUBSYSTEM=hidraw";
    size_t pos = all.find('\0');
    while (pos != std::string_view::npos && pos < all.size()) {
        const size_t start = pos + 1;
        size_t end = all.find('\0', start);
        if (end == std::string_view::npos) end = all.size();
        if (all.substr(start, end - start) == kField) return true;
        pos = end;
    }
    return false;
}

std::vector<HidInterface> SystemBackend::interfaces(uint16_t vendorId, uint16_t productId) {
    std::vector<HidInterface> out;
    udev* u = udev_new();
    if (!u) return out;
    udev_enumerate* e = udev_enumerate_new(u);
    if (e) {
        udev_enumerate_add_match_subsystem(e, "hidraw");
        udev_enumerate_scan_devices(e);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            const char* syspath = udev_list_entry_get_name(entry);
            udev_device* hidraw = syspath ? udev_device_new_from_syspath(u, syspath) : nullptr;
            if (!hidraw) continue;
            // The parent is borrowed from the child and freed with it.
            udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
            const char* node = udev_device_get_devnode(hidraw);
            uint16_t vendor = 0, product = 0;
            if (hid && node && parseHidId(udev_device_get_property_value(hid, "HID_ID"), vendor, product) &&
                vendor == vendorId && product == productId) {
                const std::vector<uint8_t> descriptor = readDescriptor(udev_device_get_syspath(hid));
                out.push_back({node, topLevelCollections(descriptor.data(), descriptor.size())});
            }
            udev_device_unref(hidraw);
        }
        udev_enumerate_unref(e);
    }
    udev_unref(u);
    std::sort(out.begin(), out.end(),
              [](const HidInterface& a, const HidInterface& b) { return a.devnode < b.devnode; });
    return out;
}

std::unique_ptr<Device> SystemBackend::open(const std::string& devnode) {
    hid_device* device = hid_open_path(devnode.c_str());
    if (!device) return nullptr;
    return std::make_unique<HidapiDevice>(device);
}

std::unique_ptr<Monitor> SystemBackend::openMonitor() {
    if (access(kUdevControl, F_OK) == 0) {
        if (auto m = openUdevMonitor()) return m;
    }
    return openKernelMonitor();
}

} // namespace velkaro::hiddriver
