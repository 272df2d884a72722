#pragma once
// The simulated mouse: its own copy of every setting the configuration commands change, decoded
// from the frames it receives after their length and checksums are checked. A frame that fails a
// check is ignored, as the real device ignores it. Thread-safe: every member may be called from
// any thread.

#include <array>
#include <cstddef>
#include <cstdint>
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

class SimulatedMouse {
  public:
    SimulatedMouse();

    SimMouseSettings settings() const;
    SimMouseStats stats() const;
    void setBattery(int level, bool charging);
    // A DPI-button press on the device: the next enabled stage. Returns the new 0-based stage.
    int pressDpiButton();
    void setPollingCodeOnDevice(uint8_t code);
    void setLightingModeOnDevice(int mode);

    // A framed output report as written by hid_write (65 bytes, report id first) or given to the
    // driver library (64 bytes). True when it was accepted (a block chunk counts when it is valid).
    bool receiveFramedReport(const uint8_t* report, size_t length);
    // A 2.4 GHz feature report. True when it completed a valid command, which the mouse
    // acknowledges.
    bool receiveFeatureReport(const uint8_t* report, size_t length);
    // The command bytes themselves, as a Bluetooth LE write carries them.
    bool receiveCommand(const uint8_t* command, size_t length);

    // The current settings as one JSON object.
    std::string settingsJson() const;

    // Polling-rate device codes and the profile's polling-rate indices.
    static int pollingIndexOfCode(uint8_t code); // -1 when not a device code
    static uint8_t pollingCodeOfIndex(int index);

  private:
    bool applyCommandLocked(const uint8_t* command, size_t length);

    mutable std::mutex mutex_;
    SimMouseSettings settings_;
    SimMouseStats stats_;
    // Block transfers in progress.
    std::array<uint8_t, 111> framedBlock_{};
    bool framedBlockStarted_ = false;
    std::array<uint8_t, 131> featureBlock_{};
    int featureBlockNext_ = 0;
};

} // namespace velkaro
