// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The driver library's state behind its eleven entry points: the device monitor, the feature
// device and the report device of the mouse on its cable.
//
// Threads. The library runs two threads of its own, both started and ended here: the monitor,
// which posts the state message (1 arrived, 0 removed) when the report interface comes or goes,
// and the reader of the open report device, which posts each input report as the data message
// with a malloc()ed buffer of kWiredReportSize bytes that the program frees. Both run only while a
// monitor is open (the post target is valid only then); closeDevMonitor() returns after both have
// ended, and nothing is posted after it.
//
// Every entry point may be called from any thread. The opens and closes are serialised by one
// lock. The report device is opened twice: one handle is read by the reader thread alone, the
// other is written by writeUsb() under the write lock, which closeReportDevice() takes before it
// closes that handle, so a write never reaches a closed device and never runs beside the close.
// The feature device is used under its own lock.

#include "libs/hiddriver/driver_backend.h"
#include "libs/hiddriver/wired_interfaces.h"

#include "velkaro/post_target.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velkaro::hiddriver {

// The node of `role` among a device's interfaces, by the usage page of the table: the first
// interface that declares that page in a top-level collection.
std::optional<std::string> chooseInterface(const std::vector<HidInterface>& interfaces, WiredRole role);

inline constexpr int kReaderTimeoutMs = 50; // how long a close waits at most for the reader

class HidDriver {
  public:
    explicit HidDriver(Backend& backend);
    ~HidDriver(); // closes everything and ends the threads
    HidDriver(const HidDriver&) = delete;
    HidDriver& operator=(const HidDriver&) = delete;

    int32_t setVidPid(int32_t vendorId, int32_t productId);
    // 1 when the monitor runs; the device's presence now is taken as known, so only later changes
    // are posted. A monitor already open is closed first.
    int32_t openDevMonitor(const VelkaroPostTarget* target, int32_t dataMessage, int32_t stateMessage);
    int32_t openFeatureDevice();
    int32_t openReportDevice();
    int32_t writeUsb(const uint8_t* data, int32_t length);
    int32_t closeFeatureDevice();
    int32_t closeReportDevice();
    int32_t closeDevMonitor();
    int32_t setFeature(const uint8_t* data, int32_t length);
    int32_t getFeature(uint8_t* data, int32_t length);
    // One input report already waiting on the writing handle, without waiting; 0 when none.
    int32_t readUsb(uint8_t* data, int32_t length);

  private:
    bool reportInterfacePresent();
    void startReaderLocked();
    void stopReaderLocked();
    void stopMonitorLocked();
    void closeReportLocked();
    void monitorLoop(Monitor* monitor, int stopFd, bool present);
    void readerLoop(Device* device);
    void post(uint32_t message, uintptr_t wParam) const;

    Backend& backend_;
    std::atomic<uint16_t> vendorId_{0};
    std::atomic<uint16_t> productId_{0};

    std::mutex controlMutex_; // opens, closes, and the threads' start and end
    // Set before a thread starts and cleared after both have ended, so the threads read it freely.
    VelkaroPostTarget target_{nullptr, nullptr};
    uint32_t dataMessage_ = 0;
    uint32_t stateMessage_ = 0;

    std::unique_ptr<Monitor> monitor_;
    int monitorStopFd_ = -1;
    std::thread monitorThread_;

    std::unique_ptr<Device> reportRead_; // the reader thread's alone while it runs
    std::thread readerThread_;
    std::atomic<bool> readerStop_{false};

    std::mutex writeMutex_;
    std::unique_ptr<Device> reportWrite_;

    std::mutex featureMutex_;
    std::unique_ptr<Device> featureDevice_;
};

} // namespace velkaro::hiddriver
