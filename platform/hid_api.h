// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hidapi calls the program uses, behind one interface: the real hidapi (hidraw) in the program,
// the simulated receivers in tests and in the demo.
//
// Handles are reference-counted: whoever holds a HidHandle may keep using it after a re-open or a
// removal has replaced the slot it came from; the device closes when the last holder lets go.
// One handle must not be used by two threads at once (hidapi keeps one error string per device):
// a status handle is read by its reader thread only, a configuration handle written by the worker.
// The one exception is interruptRead, which exists to be called from another thread.
//
// Failures are results, as in hidapi: -1 from a device call, null from openPath, non-zero from
// init. The reason is then asked for, as hid_error gives it: error() for the last failed call on
// a device, openError() for the last failed open. Nothing here logs; the caller writes one debug
// line naming what it tried and that reason.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velkaro {

struct HidDeviceInfo {
    std::string path; // the program's interface path (hid_path.h); UTF-8
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    int interfaceNumber = -1;
};

class HidDevice {
  public:
    virtual ~HidDevice() = default;
    // hid_write: data[0] is the report id. Returns bytes written or -1 (the device is gone, or
    // the kernel refused the report).
    virtual int write(const uint8_t* data, size_t length) = 0;
    // hid_read: returns the report length, 0 when nothing is waiting (non-blocking), -1 on error.
    virtual int read(uint8_t* data, size_t length) = 0;
    // hid_read_timeout: waits up to timeoutMs (-1: without limit) for a report, whatever
    // setNonblocking said. Returns the report length, 0 when none came in time or the wait was
    // interrupted, -1 on error (a device that is gone fails at once). A device that cannot wait
    // gets this default, which looks for a report every 10 ms.
    virtual int readTimeout(uint8_t* data, size_t length, int timeoutMs);
    // Makes the readTimeout blocked on another thread, or else the next one, return 0 at once.
    // Only where readInterruptible(): hidapi cannot be woken, so its callers bound their waits.
    virtual void interruptRead() {}
    virtual bool readInterruptible() const { return false; }
    virtual int setNonblocking(bool nonblocking) = 0;
    // hid_send_feature_report: data[0] is the report id. Returns bytes written or -1.
    virtual int sendFeatureReport(const uint8_t* data, size_t length) = 0;
    // hid_error: why the last call that returned -1 failed; empty when the device does not say.
    virtual std::string error() { return {}; }
};

using HidHandle = std::shared_ptr<HidDevice>;

class HidApi {
  public:
    virtual ~HidApi() = default;
    // hid_init: 0 on success.
    virtual int init() = 0;
    // hid_enumerate filtered by vendor and product; one entry per collection usage, in hidapi's order.
    virtual std::vector<HidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) = 0;
    // hid_open_path; null when it fails (no such node, no permission, not a hidraw node).
    virtual HidHandle openPath(const std::string& path) = 0;
    // hid_error(NULL): why the last openPath that returned null failed; empty when nothing says.
    // Opens happen on one thread (the user interface's), so there is one last failure.
    virtual std::string openError() { return {}; }
    // Whether that failure was the system refusing this user the node (EACCES, EPERM): the node
    // exists, but the udev rule that gives it to the desktop user is missing.
    virtual bool openDenied() { return false; }
};

// A handle published by one thread and taken by others (the page's configuration and status handles).
class PublishedHandle {
  public:
    HidHandle load() const {
        std::lock_guard lock(mutex_);
        return handle_;
    }
    void store(HidHandle handle) {
        std::lock_guard lock(mutex_);
        handle_ = std::move(handle);
    }

  private:
    mutable std::mutex mutex_;
    HidHandle handle_;
};

} // namespace velkaro
