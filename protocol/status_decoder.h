// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mouse's own reports: DPI stage, polling rate and lighting changed on the device, battery and
// charging, and the 2.4 GHz acknowledgement. Decoding is a plain function of the report and the
// link it came over; StatusDecoder then carries a report's meaning out against the store, the link
// flags and the user interface.
//
// Threads: StatusDecoder runs on the HID reader threads, on the Bluetooth LE callback thread and
// (driver reports) on the user-interface thread, several at once. It holds no state of its own:
// the store locks itself, the link flags are atomics, and every display change leaves as one
// UiSink batch per report, in the order the report's effects must happen.

#include "platform/ui_sink.h"
#include "protocol/link_state.h"
#include "protocol/status_report_handler.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velkaro {

class SettingsStore;

inline constexpr uint8_t kStatusReportId = 0x03;
inline constexpr uint8_t kStatusMarker = 0x91;

inline constexpr const char* kPowerProgress = "ms_2_progress_power";
inline constexpr const char* kPowerLabel = "ms_2_label_power";
inline constexpr const char* kChargingTextKey = "charging_text";
inline constexpr const char* kLightCombo = "ms_2_combo_light";
inline constexpr int kChargeAnimationMs = 30;

enum class StatusKind {
    Ignored,      // wrong marker, unknown sub-type or a value out of range
    DpiStage,     // 0x10
    PollingRate,  // 0x20
    Battery,      // 0x40
    Acknowledge,  // 0x50
    Info,         // 0x60: accepted, no effect
    LightingMode, // 0x70
    Confirm,      // 0x80: saved, no field changes
};

enum class BatteryState { Full, Charging, OnBattery };

// What one report means on the link it came over.
struct StatusMeaning {
    StatusKind kind = StatusKind::Ignored;
    uint8_t subType = 0;
    uint16_t value = 0;
    int32_t dpiStage = 0;               // DpiStage: 0-based
    std::optional<int32_t> pollingRate; // PollingRate: the new index; empty keeps the stored one
    bool selectsPollingOption = false;  // PollingRate: the option of the stored rate is re-selected
    BatteryState battery = BatteryState::OnBattery;
    int level = 0;
    bool showsLevel = false;     // OnBattery: the level is shown
    bool drivesLinkFlag = false; // Battery: the link's flag and silence timer follow the report
    bool ackReceived = false;    // Acknowledge
    int32_t lightingMode = 0;    // LightingMode
    bool selectsLightingItem = false;
    bool storesProfile = false; // the profile is saved, the reported field counted as sent

    bool operator==(const StatusMeaning&) const = default;
};

// 2.4 GHz, 4K and Bluetooth LE decoders: code = marker + 256 * sub-type, value = low + 256 * high.
// Any other link gets the 4K alternative decoder of the same bytes.
StatusMeaning decodeStatusWords(LinkKind link, uint16_t code, uint16_t value);
// The 4K alternative family's reports and the driver library's buffers: marker at byte 1, sub-type
// at byte 2, value bytes 3 and 4. Bytes past `length` read as zero, as in the zeroed read buffer.
StatusMeaning decodeStatusBytes(const uint8_t* report, size_t length);
// A report as it arrives: a HID status report (03 91 ...) on Wireless2G4, Wireless4K or
// Wireless4KAlt, a driver library buffer on Wired, a notification value (91 ...) on BluetoothLE.
StatusMeaning decodeStatusReport(LinkKind link, const uint8_t* bytes, size_t length);
// One line of English for logs and the command-line tool.
std::string describeStatus(const StatusMeaning& meaning);

// Silence timer, indicator and flag of a HID link (protocol/link_table.h); nothing for the others.
int silenceTimerOf(LinkKind link);
const char* indicatorOf(LinkKind link);
std::atomic<int32_t>* onlineFlagOf(LinkState& links, LinkKind link);

// Sets a link's online flag and, when it changed, appends the indicator, the link panel rules and
// WM_LINK_STATE_CHANGED. The 4K indicator stands for both 4K layouts, so it is hidden only when neither is
// online. Returns whether the flag changed.
bool markLink(LinkState& links, LinkKind link, bool online, std::vector<UiEffect>& effects);

// Sees every decoded battery report once the decoder has carried it out, on the decoder's thread.
class BatteryObserver {
  public:
    virtual ~BatteryObserver() = default;
    virtual void onBattery(LinkKind link, const StatusMeaning& meaning) = 0;
};

class StatusDecoder final : public StatusReportHandler {
  public:
    StatusDecoder(SettingsStore& store, LinkState& links, UiSink& ui);

    // Set before the readers start and cleared after they end; null: nobody is told.
    void setBatteryObserver(BatteryObserver* observer) { batteryObserver_.store(observer); }

    void onStatusWords(LinkKind link, uint16_t code, uint16_t value) override;
    void onStatusBytes(LinkKind link, const uint8_t* report, size_t length) override;

    // Plain entry points for the readers, the Bluetooth LE callback and the driver library.
    void decode2G4(uint16_t code, uint16_t value) {
        apply(LinkKind::Wireless2G4, decodeStatusWords(LinkKind::Wireless2G4, code, value));
    }
    void decode4K(uint16_t code, uint16_t value) {
        apply(LinkKind::Wireless4K, decodeStatusWords(LinkKind::Wireless4K, code, value));
    }
    void decodeBle(uint16_t code, uint16_t value) {
        apply(LinkKind::BluetoothLE, decodeStatusWords(LinkKind::BluetoothLE, code, value));
    }
    // The 4K alternative reader and WM_DRIVER_REPORT share this one.
    void decode4KAlt(const uint8_t* report, size_t length) {
        apply(LinkKind::Wireless4KAlt, decodeStatusBytes(report, length));
    }

    // Carries out a decoded report as the decoder of `link` does.
    void apply(LinkKind link, const StatusMeaning& meaning);

  private:
    void battery(LinkKind link, const StatusMeaning& m, std::vector<UiEffect>& effects);

    SettingsStore& store_;
    LinkState& links_;
    UiSink& ui_;
    std::atomic<BatteryObserver*> batteryObserver_{nullptr};
};

} // namespace velkaro
