// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One virtual HID interface made through /dev/uhid: the kernel creates a real HID device (and its
// hidraw node) from our report descriptor, hands us what programs write to it, and delivers the
// input reports we send. Events are served on a thread of our own, because the kernel waits for
// the answer to every UHID_SET_REPORT and UHID_GET_REPORT.
//
// Thread-safe: the event thread hands each report to the handler, then records it; tests read the records and
// send input reports from their own thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkaro::vm {

struct UhidDescription {
    std::string name;
    std::string phys; // as USB HID sets it: "usb-<controller>-<port>/input<interface>"
    std::string uniq;
    uint16_t bus = 0x0003; // USB
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::vector<uint8_t> descriptor;
};

// A report a program sent to the device.
struct UhidReport {
    enum class Kind { Output, Feature };
    Kind kind;
    std::vector<uint8_t> bytes; // as written, report id first
    bool operator==(const UhidReport&) const = default;
};

class UhidDevice {
  public:
    using ReportHandler = std::function<void(const UhidReport&)>;

    // Nothing (and `error` set) when /dev/uhid cannot make the device or its hidraw node does
    // not appear.
    static std::unique_ptr<UhidDevice> create(const UhidDescription& description, std::string* error);
    ~UhidDevice(); // destroys the kernel device: its hidraw node goes away
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    const UhidDescription& description() const { return description_; }
    // "/dev/hidrawN" of this device.
    const std::string& devnode() const { return devnode_; }
    // Name of the kernel's HID device ("0003:1D57:FA60.0001").
    const std::string& hidName() const { return hidName_; }

    // An input report, report id first (UHID_INPUT2).
    bool sendInput(const std::vector<uint8_t>& report);

    // Called on the event thread for each report before it is recorded, so waitForReports returns
    // only once the handler is done with it; the kernel's request is answered after that.
    void setReportHandler(ReportHandler handler);

    std::vector<UhidReport> reports() const;
    void clearReports();
    // Waits until at least `count` reports are recorded; false on timeout.
    bool waitForReports(size_t count, std::chrono::milliseconds timeout) const;
    // How many programs have the device open (UHID_OPEN minus UHID_CLOSE).
    int openCount() const { return openCount_.load(); }

  private:
    explicit UhidDevice(UhidDescription description);
    void eventLoop();
    bool writeEvent(const void* event, size_t size);

    UhidDescription description_;
    int fd_ = -1;
    int wakeFd_ = -1;
    std::string devnode_;
    std::string hidName_;
    std::atomic<bool> started_{false};
    std::atomic<int> openCount_{0};
    std::thread thread_;
    std::mutex writeMutex_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<UhidReport> reports_;
    ReportHandler handler_;
};

} // namespace velkaro::vm
