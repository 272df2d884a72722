// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated mouse on its cable, behind the driver library's eleven entry points, so the
// program's wired link runs against it exactly as against libhiddriver_4k_1.so. It shares the
// mouse of the simulated receivers when there are any: plugging the cable in makes that mouse
// charge, which its receivers then report, and the frames WriteUSB gets change its settings.
//
// Like the library it posts through the window's post record: WM_DRIVER_STATE when the cable goes
// in (1) or out (0) while the monitor is open, and WM_DRIVER_REPORT with a malloc()ed 64-byte
// input report of the report device (the program frees it). A battery report comes about every
// second while the report device is open: charging, the level rising, then fully charged.
//
// Threads: every member and entry point may be called from any thread. One mutex guards the state
// and is held while posting, so nothing is posted once Close_DevMonitor has returned. The entry
// points carry no context: they reach the one SimulatedWired alive (a second one takes over from
// the first); with none alive they fail as a library without a mouse does.

#include "links/driver_link_entries.h"
#include "platform/hid_api.h"
#include "sim/simulated_hid.h"
#include "sim/simulated_mouse.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkaro {

struct SimWiredOptions {
    std::string logPath;       // every report WriteUSB and SetFeature get, one line of hex bytes
    std::string statePath;     // the mouse's settings as JSON, rewritten after each accepted frame
    int reportPeriodMs = 1000; // 0: no battery reports of its own (tests send theirs)
    bool pluggedAtStart = true;
};

class SimulatedWired {
  public:
    // The mouse of `hid`, or without one a mouse of its own.
    explicit SimulatedWired(SimulatedHid* hid, SimWiredOptions options = {});
    ~SimulatedWired();
    SimulatedWired(const SimulatedWired&) = delete;
    SimulatedWired& operator=(const SimulatedWired&) = delete;

    // The entry points, reaching the live SimulatedWired.
    static DriverEntryTable entries();

    void plugCable();
    void unplugCable();
    bool cablePlugged() const;

    // An input report of the report device, posted as WM_DRIVER_REPORT (zero-padded to 64 bytes);
    // false when it cannot be (no monitor, report device closed, cable out).
    bool sendInputReport(const std::vector<uint8_t>& report);
    // 03 91 <subType> <value low> <value high>.
    bool sendStatus(uint8_t subType, uint16_t value);

    SimulatedMouse& mouse() { return *mouse_; }
    // What reached the mouse, report id first.
    std::vector<std::vector<uint8_t>> receivedFrames() const;   // WriteUSB
    std::vector<std::vector<uint8_t>> receivedFeatures() const; // SetFeature
    int refusedWrites() const; // WriteUSB while the report device was closed or the cable out
    bool monitorOpen() const;
    bool reportDeviceOpen() const;
    bool featureDeviceOpen() const;

  private:
    struct Entries;
    friend struct Entries;

    int32_t setVidPid(int32_t vendorId, int32_t productId);
    int32_t openDevMonitor(const VelkaroPostTarget* target, int32_t dataMessage, int32_t stateMessage);
    int32_t openFeatureDevice();
    int32_t openReportDevice();
    int32_t writeUsb(const uint8_t* data, int32_t length);
    int32_t closeFeatureDevice();
    int32_t closeReportDevice();
    int32_t closeDevMonitor();
    int32_t setFeature(const uint8_t* data, int32_t length);
    int32_t getFeature(uint8_t* data, int32_t length);
    int32_t readUsb(uint8_t* data, int32_t length);

    bool mouseMatchesLocked() const;
    bool postReportLocked(const std::vector<uint8_t>& report);
    void setCableLocked(bool plugged);
    void stopThreadLocked(std::unique_lock<std::mutex>& lock);
    void run();
    void logLocked(const uint8_t* data, size_t length);
    void saveStateLocked();

    SimulatedHid* hid_;
    SimulatedMouse ownMouse_;
    SimulatedMouse* mouse_;
    SimWiredOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int32_t vendorId_ = 0;
    int32_t productId_ = 0;
    bool plugged_;
    bool monitorOpen_ = false;
    bool reportOpen_ = false;
    bool featureOpen_ = false;
    bool stopping_ = false;
    VelkaroPostTarget target_{nullptr, nullptr};
    uint32_t dataMessage_ = 0;
    uint32_t stateMessage_ = 0;
    std::vector<std::vector<uint8_t>> frames_;
    std::vector<std::vector<uint8_t>> features_;
    int refused_ = 0;
    std::thread thread_;
};

inline constexpr const char* kSimWiredName = "wired";

// Plugs the cable of the live SimulatedWired in or out (the simulation commands "plug wired" and
// "unplug wired"); false when there is none.
bool setSimulatedCable(bool plugged);

} // namespace velkaro
