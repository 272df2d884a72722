// SPDX-License-Identifier: GPL-3.0-or-later
// The eleven entry points of libhiddriver_4k_1.so (velkaro/hiddriver_api.h), over one driver on
// the system's backend. Only these names leave the library.

#include "libs/hiddriver/hid_driver.h"
#include "libs/hiddriver/system_backend.h"

#include "velkaro/hiddriver_api.h"

// Forwards plain C calls to a single HidDriver, so all callers in the process share its ids, open
// devices and monitor. Set_VIDPID comes first, since the open calls search for the ids it stored.
// WriteUSB and ReadUSB then need Open_ReportDevice, and SetFeature and GetFeature need
// Open_FeatureDevice; without it they return -1. The monitor and the report device may be opened
// in either order, and reports are posted once both are open.
#define VELKARO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

velkaro::hiddriver::HidDriver& driver() {
    // Built on first use, ended when the library is unloaded: its destructor stops the threads.
    static velkaro::hiddriver::SystemBackend backend;
    // Declared after the backend because statics are destroyed in reverse order: the driver holds
    // a reference to the backend, and its threads may use it until they are joined.
    static velkaro::hiddriver::HidDriver instance(backend);
    return instance;
}

} // namespace

// Affects later lookups only; devices that are already open stay open.
VELKARO_EXPORT int32_t Set_VIDPID(int32_t vendorId, int32_t productId) {
    return driver().setVidPid(vendorId, productId);
}

// The target struct is copied, so it need not outlive the call, but its context must stay valid
// until the monitor is closed or replaced.
VELKARO_EXPORT int32_t Open_DevMonitor(const VelkaroPostTarget* target, int32_t dataMessage,
                                       int32_t stateMessage) {
    return driver().openDevMonitor(target, dataMessage, stateMessage);
}

VELKARO_EXPORT int32_t Open_FeatureDevice(void) {
    return driver().openFeatureDevice();
}

VELKARO_EXPORT int32_t Open_ReportDevice(void) {
    return driver().openReportDevice();
}

VELKARO_EXPORT int32_t WriteUSB(const uint8_t* data, int32_t length) {
    return driver().writeUsb(data, length);
}

VELKARO_EXPORT int32_t Close_FeatureDevice(void) {
    return driver().closeFeatureDevice();
}

VELKARO_EXPORT int32_t Close_ReportDevice(void) {
    return driver().closeReportDevice();
}

// Both threads are joined before this returns, so no post arrives afterwards.
VELKARO_EXPORT int32_t Close_DevMonitor(void) {
    return driver().closeDevMonitor();
}

VELKARO_EXPORT int32_t SetFeature(const uint8_t* data, int32_t length) {
    return driver().setFeature(data, length);
}

VELKARO_EXPORT int32_t GetFeature(uint8_t* data, int32_t length) {
    return driver().getFeature(data, length);
}

// Does not wait: 0 means that no report was ready.
VELKARO_EXPORT int32_t ReadUSB(uint8_t* data, int32_t length) {
    return driver().readUsb(data, length);
}

// Each definition matches its entry-point type, so a change of one side fails here.
[[maybe_unused]] static const VelkaroSetVidPid checkSetVidPid = Set_VIDPID;
[[maybe_unused]] static const VelkaroOpenDevMonitor checkOpenDevMonitor = Open_DevMonitor;
[[maybe_unused]] static const VelkaroOpenFeatureDevice checkOpenFeatureDevice = Open_FeatureDevice;
[[maybe_unused]] static const VelkaroOpenReportDevice checkOpenReportDevice = Open_ReportDevice;
[[maybe_unused]] static const VelkaroWriteUsb checkWriteUsb = WriteUSB;
[[maybe_unused]] static const VelkaroCloseFeatureDevice checkCloseFeatureDevice = Close_FeatureDevice;
[[maybe_unused]] static const VelkaroCloseReportDevice checkCloseReportDevice = Close_ReportDevice;
[[maybe_unused]] static const VelkaroCloseDevMonitor checkCloseDevMonitor = Close_DevMonitor;
[[maybe_unused]] static const VelkaroSetFeature checkSetFeature = SetFeature;
[[maybe_unused]] static const VelkaroGetFeature checkGetFeature = GetFeature;
[[maybe_unused]] static const VelkaroReadUsb checkReadUsb = ReadUSB;
