// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the driver library needs of the system, behind one seam: the HID interfaces of a vendor and
// product with their top-level usages, opening one of them, and a source of wake-ups when hidraw
// nodes come and go. The library's real backend is hidapi and libudev (system_backend.h); its
// tests use their own.

#include "libs/hiddriver/report_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velkaro::hiddriver {

struct HidInterface {
    std::string devnode; // what open() takes
    std::vector<UsagePair> collections;
};

// One open interface. Each handle is used by one thread at a time (the library's own rule), so an
// implementation need not lock.
class Device {
  public:
    virtual ~Device() = default;
    virtual int write(const uint8_t* data, size_t length) = 0;
    // Waits up to timeoutMs (0: not at all) for one input report; 0 when none came, -1 when the
    // device is gone.
    virtual int read(uint8_t* data, size_t length, int timeoutMs) = 0;
    virtual int sendFeatureReport(const uint8_t* data, size_t length) = 0;
    virtual int getFeatureReport(uint8_t* data, size_t length) = 0;
};

// Arrivals and removals of hidraw nodes. fd() becomes readable when something may have changed.
class Monitor {
  public:
    virtual ~Monitor() = default;
    virtual int fd() const = 0;
    // Reads what is waiting without blocking; true when it may concern a hidraw node.
    virtual bool drain() = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;
    // Every hidraw node of the device, in a stable order. Safe on any thread.
    virtual std::vector<HidInterface> interfaces(uint16_t vendorId, uint16_t productId) = 0;
    virtual std::unique_ptr<Device> open(const std::string& devnode) = 0;
    virtual std::unique_ptr<Monitor> openMonitor() = 0;
};

} // namespace velkaro::hiddriver
