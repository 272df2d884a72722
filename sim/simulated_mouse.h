// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated mouse: its own copy of every setting the configuration commands change, decoded
// from the reports it receives once every byte of them has been checked against the device's own
// statement of the wire format (sim/mouse_wire_format.h), independent of the program's framing.
// A report that fails a check is refused, as the real device ignores it, and the refusal is a
// fault: recorded, counted, and handed to the fault handler, so a framing mistake never passes
// quietly. Thread-safe: every member may be called from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velkaro {

struct SimRgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const SimRgb&) const = default;
};

struct SimMacro {
    uint8_t repeatMode = 0;
    uint8_t spareByte = 0;
    uint8_t loopCount = 0;
    uint8_t pairCount = 0;                     // byte 8 as sent (may exceed the pairs carried)
    std::vector<std::array<uint8_t, 2>> pairs; // the step pairs carried, at most 50
    bool operator==(const SimMacro&) const = default;
};

struct SimMouseSettings {
    std::array<int, 8> dpiValue{}; // in 50-DPI steps, as the profile holds them (wire value + 1)
    std::array<bool, 8> dpiEnabled{};
    std::array<SimRgb, 8> dpiColor{};
    int dpiStage = 0; // 0-based
    int liftOffDistance = 0;
    int rippleControl = 0;
    int angleSnap = 0;
    int motionSync = 0;
    int lightingMode = 0;
    int lightBrightness = 0;
    int lightSpeed = 0;
    SimRgb lightColor;
    int sleepTimer = 0;
    int lightOffTimer = 0;
    int keyDebounce = 0;
    uint8_t pollingCode = 0x08; // the device code of the polling-rate command
    int wakeup = 0;
    std::array<std::array<uint8_t, 3>, 18> buttons{};
    std::array<SimMacro, 18> macros{}; // by button number - 1
    int batteryLevel = 80;
    bool charging = false;
    bool operator==(const SimMouseSettings&) const = default;
};

// Counters of what the mouse has seen.
struct SimMouseStats {
    int acceptedCommands = 0;
    int rejectedFrames = 0;
    int fullApplyMarkers = 0; // command 0x0C
};

// How a report reached the mouse.
enum class SimWriteForm {
    HidWrite,      // hid_write on a 4K receiver: exactly 65 bytes, report id 0x04 first
    DriverWrite,   // the driver library's WriteUSB on the cable: exactly 64 bytes
    FeatureReport, // hid_send_feature_report on the 2.4 GHz receiver
    BleWrite,      // a Bluetooth LE characteristic write: the command bytes themselves
};
const char* simWriteFormName(SimWriteForm form);

// A report the mouse refused, or a block it was left holding half of.
struct SimFault {
    SimWriteForm form;
    std::string reason;
    std::vector<uint8_t> bytes;
    std::string describe() const; // one line: form, reason, bytes in hex
};

struct SimReceipt {
    enum class Kind {
        Refused,   // a fault: nothing changed
        Part,      // a sound part of a block; the block is not complete yet
        Completed, // a whole command taken; over 2.4 GHz the mouse acknowledges it
    };
    Kind kind = Kind::Refused;
    std::vector<SimFault> faults; // what this report raised, in order
    bool taken() const { return kind != Kind::Refused; }
};

class SimulatedMouse {
  public:
    using FaultHandler = std::function<void(const SimFault&)>;

    SimulatedMouse();

    SimMouseSettings settings() const;
    SimMouseStats stats() const;
    void setBattery(int level, bool charging);
    // A DPI-button press on the device: the next enabled stage. Returns the new 0-based stage.
    int pressDpiButton();
    void setPollingCodeOnDevice(uint8_t code);
    void setLightingModeOnDevice(int mode);

    // One report in the given form.
    SimReceipt take(SimWriteForm form, const uint8_t* bytes, size_t length);

    // Shorthands for take(). A framed report is taken in either of its two lengths (65 bytes as
    // hid_write gives it, 64 as the driver library does); a block chunk counts when it is sound.
    bool receiveHidWrite(const uint8_t* report, size_t length);
    bool receiveDriverWrite(const uint8_t* report, size_t length);
    bool receiveFramedReport(const uint8_t* report, size_t length);
    // True when the report completed a sound command, which the mouse acknowledges.
    bool receiveFeatureReport(const uint8_t* report, size_t length);
    // The command bytes themselves, as a Bluetooth LE write carries them.
    bool receiveCommand(const uint8_t* command, size_t length);

    // Called for every fault as it is raised, on the calling thread, after the mouse's own lock
    // is released (so the handler may ask the mouse for its state).
    void setFaultHandler(FaultHandler handler);
    // The most recent faults, oldest first, and how many there have been in all.
    std::vector<SimFault> faults() const;
    size_t faultCount() const;

    // The current settings as one JSON object.
    std::string settingsJson() const;

    // Polling-rate device codes and the profile's polling-rate indices.
    static int pollingIndexOfCode(uint8_t code); // -1 when not a device code
    static uint8_t pollingCodeOfIndex(int index);

  private:
    SimReceipt::Kind framedLocked(SimWriteForm form, const uint8_t* r, size_t length,
                                  std::vector<SimFault>& raised);
    SimReceipt::Kind featureLocked(const uint8_t* r, size_t length, std::vector<SimFault>& raised);
    // A whole command; a fault shows the report it came in.
    SimReceipt::Kind commandLocked(SimWriteForm form, const uint8_t* c, size_t length, const uint8_t* report,
                                   size_t reportLength, std::vector<SimFault>& raised);
    void applyCommandLocked(const uint8_t* command);
    void abandonBlocksLocked(SimWriteForm form, std::vector<SimFault>& raised);

    mutable std::mutex mutex_;
    SimMouseSettings settings_;
    SimMouseStats stats_;
    FaultHandler faultHandler_;
    std::deque<SimFault> faults_;
    size_t faultCount_ = 0;
    // Block transfers in progress: the framed chunks, the 2.4 GHz parts in their command area.
    std::array<uint8_t, 111> framedBlock_{};
    bool framedBlockStarted_ = false;
    std::array<uint8_t, 131> featureBlock_{};
    int featureBlockNext_ = 0; // the part expected next; 0 when no block is under way
};

} // namespace velkaro
