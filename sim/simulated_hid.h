// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Simulated receivers behind HidApi: a 2.4 GHz receiver and a 4K receiver in either interface
// layout, each with the interfaces and usage pages of its family, all reaching one simulated mouse.
// Status reports come on demand (test hooks) and periodically: a battery report about every
// second, made lazily when a status interface is read, so no thread is needed. The 2.4 GHz
// receiver's acknowledgement of a command comes the same way, a set delay after the write that
// completed the command (or never), so a sender sees it only on a read after that delay.
// A read that waits (readTimeout) sleeps until a report is queued, its node goes, it is
// interrupted, or the next of those reports falls due on the clock; a clock that moves other than
// with real time (a test's) wakes it when it moves, so tests need no real waits.
//
// Every report is checked as the mouse checks it (sim/simulated_mouse.h); a refused one, or one
// written to an interface that takes no such report, is a fault handed to SimOptions::onFault, or
// written to standard error when there is none.
//
// Thread-safe: readers, the worker and the test may use it at once. One mutex guards the
// receivers and report queues; listeners and fault handlers are called after it is released.

#include "platform/clock.h"
#include "platform/hid_api.h"
#include "protocol/link_state.h"
#include "sim/simulated_mouse.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velkaro {

inline constexpr const char* kSimBleMouseAddress = "C0:FF:EE:00:00:91";

// "2g4", "4k", "4kalt" (the Bluetooth LE mouse, "ble", is no receiver: plugBleMouse)
std::optional<FamilyId> simReceiverKindFromName(const std::string& name);
const char* simReceiverKindName(FamilyId kind);

struct SimOptions {
    std::string logPath;   // every report received, one line of hex bytes (empty: no log)
    std::string statePath; // the mouse's settings as JSON, rewritten after each change
    int batteryPeriodMs = 1000;
    // From the write that completes a 2.4 GHz command to its acknowledgement on the status
    // interface; empty: the mouse never acknowledges.
    std::optional<Milliseconds> acknowledgeDelay = Milliseconds(5);
    // Every fault, on the writing thread; empty: each is written to standard error.
    std::function<void(const SimFault&)> onFault;
};

// One report as a receiver got it.
struct SimReceivedReport {
    enum class Kind { Output, Feature };
    Kind kind;
    std::string path;
    std::vector<uint8_t> bytes;
    bool accepted; // the mouse took it
};

class SimulatedHid final : public HidApi {
  public:
    using ChangeListener = std::function<void(bool arrival, const std::string& interfaceName)>;

    explicit SimulatedHid(Clock& clock, SimOptions options = {});
    ~SimulatedHid() override;

    int init() override;
    std::vector<HidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override;
    HidHandle openPath(const std::string& path) override;
    std::string openError() override;
    bool openDenied() override;
    // The receivers' nodes as without the udev rule: listed, but every open is refused (EACCES).
    void setOpenDenied(bool denied);

    // Receivers appear and go at run time; each change is reported to the listeners, one call per
    // node, on the calling thread. plug returns the receiver's id.
    int plug(FamilyId kind);
    bool unplug(int receiverId);
    bool unplug(FamilyId kind); // the first plugged receiver of that kind
    std::vector<int> receivers() const;
    // Every node name of a receiver (one per hidraw node, in interface order).
    std::vector<std::string> interfaceNames(int receiverId) const;
    std::string statusInterfaceName(int receiverId) const;
    std::string configInterfaceName(int receiverId) const;

    // A Bluetooth LE mouse as hidraw lists it (bus 0005, 045E:0091), reaching the same simulated
    // mouse: enumerated, reported to the listeners like a receiver's node, never opened (commands
    // go over GATT, receiveBleCommand). plugBleMouse returns its node name, empty once closed.
    std::string plugBleMouse(const std::string& address = kSimBleMouseAddress);
    bool unplugBleMouse();
    // The node name while the Bluetooth LE mouse is connected.
    std::optional<std::string> bleMouseName() const;
    // A command written into the mouse's 0xFEE3 characteristic: logged like every report, then
    // taken by the mouse. False when the mouse is not connected or did not take it.
    bool receiveBleCommand(const uint8_t* command, size_t length);

    int addChangeListener(ChangeListener listener);
    void removeChangeListener(int token);

    SimulatedMouse& mouse();

    // Test hooks. A queued report reaches every handle open on the receiver's status interface.
    void queueStatusReport(int receiverId, std::vector<uint8_t> report);
    // 03 91 <subType> <lo> <hi> on every plugged receiver.
    void queueStatusToAll(uint8_t subType, uint16_t value);
    // Device-side changes, reported on every plugged receiver as the real mouse does.
    void pressDpiButton();
    void setPollingCodeOnDevice(uint8_t code);
    void setLightingModeOnDevice(int mode);
    void setBattery(int level, bool charging);
    void setPeriodicReports(bool enabled);
    // As SimOptions::acknowledgeDelay, for the commands completed from now on.
    void setAcknowledgeDelay(std::optional<Milliseconds> delay);
    void setFaultHandler(std::function<void(const SimFault&)> handler);
    // Every fault so far (the most recent ones), oldest first.
    std::vector<SimFault> faults() const;

    std::vector<SimReceivedReport> receivedReports() const;
    void clearReceivedReports();
    int openHandleCount() const;
    // Queued reports that handles being read have not read yet.
    size_t pendingStatusReports() const;
    int readCount(const std::string& path) const;

    struct Impl;

  private:
    // Shared with every open handle, so a handle outlives the receivers harmlessly.
    std::shared_ptr<Impl> impl_;
};

} // namespace velkaro
