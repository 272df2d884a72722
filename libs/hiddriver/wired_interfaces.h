// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mouse on its cable (1D57:FA01) as the driver library sees it: which of its HID interfaces
// the library opens, chosen by the usage page of the interface's top-level collection, and the
// reports each carries. The library, the simulated wired mouse and the kernel test's mouse all
// take their shape from this one table.
//
//   interface  usage page/usage  role            reports (each: report id + 63 bytes)
//   0          0x0001/0x0002     the pointer     never opened
//   1          0xFF00/0x0001     report device   input 0x03 (status, posted as WM_DRIVER_REPORT),
//                                                output 0x04 (the framed commands of WriteUSB)
//   2          0xFF01/0x0002     feature device  feature 0x05 (SetFeature, GetFeature)
//
// The report device is the one that says whether the wired link is up: the library announces the
// mouse when that interface appears and its removal when it goes.

#include <cstddef>
#include <cstdint>

namespace velkaro::hiddriver {

inline constexpr uint16_t kWiredVendorId = 0x1D57;
inline constexpr uint16_t kWiredProductId = 0xFA01;

enum class WiredRole { Report, Feature };

struct WiredInterface {
    WiredRole role;
    int interfaceNumber;
    uint16_t usagePage; // what the library chooses by
    uint16_t usage;     // what the mouse declares with it
};

inline constexpr WiredInterface kWiredInterfaces[] = {
    {WiredRole::Report, 1, 0xFF00, 0x0001},
    {WiredRole::Feature, 2, 0xFF01, 0x0002},
};

// The pointer interface, which carries no vendor reports and is never opened.
inline constexpr int kWiredPointerInterfaceNumber = 0;
inline constexpr uint16_t kWiredPointerUsagePage = 0x0001;
inline constexpr uint16_t kWiredPointerUsage = 0x0002;

inline constexpr uint8_t kWiredStatusReportId = 0x03;
inline constexpr uint8_t kWiredFrameReportId = 0x04;
inline constexpr uint8_t kWiredFeatureReportId = 0x05;
// Every vendor report of the mouse, report id first; also the size of the WM_DRIVER_REPORT buffer.
inline constexpr size_t kWiredReportSize = 64;

inline constexpr const WiredInterface& wiredInterface(WiredRole role) {
    return role == WiredRole::Report ? kWiredInterfaces[0] : kWiredInterfaces[1];
}

} // namespace velkaro::hiddriver
