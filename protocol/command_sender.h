// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wraps one command in the report form of the link in use, writes it, repeats it where the link
// wants an acknowledgement and paces the writes. Runs on the apply worker only, one command at a
// time, so frames never interleave; every pause goes through the Clock so tests do not wait.

#include "platform/clock.h"
#include "protocol/link_state.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace velkaro {

inline constexpr uint8_t kFrameReportId = 0x04;
inline constexpr uint8_t kMacroBlockCode = 0x09;
inline constexpr uint8_t kPollingRateCode = 0x06;
inline constexpr size_t kFramedWriteLength = 65; // report id + 64 report bytes (hid_write)
inline constexpr size_t kWiredWriteLength = 64;  // what the driver library's WriteUSB takes
inline constexpr size_t kMacroBlockLength = 111;
inline constexpr size_t kFeatureBlockLength = 64;
inline constexpr int kFeatureTries = 10;
// The longest ordinary command whose frame checksum still fits the 64 report bytes.
inline constexpr size_t kMaxFramedCommand = 60;

// Sum of bytes[first .. end-1], each unsigned, reduced to 16 bits.
uint16_t commandSum(const uint8_t* bytes, size_t first, size_t end);
// Stores commandSum(bytes, first, end) high byte at `at`, low byte at at + 1.
void storeCommandSum(uint8_t* bytes, size_t first, size_t end, size_t at);

// The report form sendCommand would choose now, in the order: 4K or wired, 2.4 GHz, Bluetooth LE
// (never for the polling-rate command). Wired wins over both 4K layouts, the first layout over the
// second. Nothing when no link takes the command.
std::optional<LinkKind> linkForCommand(const LinkState& state, const CommandBuffer& command);

// Frame builders shared by sendCommand and the command-line tool.
// Framed output reports, 65 bytes each (report id first): one for an ordinary command, two chunks
// for the macro block. Empty when an ordinary command is too long for one frame.
std::vector<std::vector<uint8_t>> framedReports(const CommandBuffer& command);
// 2.4 GHz feature reports of one try or pass: the bare command, or the three block reports.
std::vector<std::vector<uint8_t>> featureReports(const CommandBuffer& command);

// What would be written for `link`: Wireless4K/Wireless4KAlt the 65-byte hid_write buffers, Wired
// the 64 bytes given to WriteUSB, Wireless2G4 each feature report once, BluetoothLE the command
// bytes (nothing for the polling-rate command).
std::vector<std::vector<uint8_t>> reportsForLink(LinkKind link, const CommandBuffer& command);

class CommandSender {
  public:
    using WiredWrite = std::function<int(const uint8_t*, size_t)>;
    using BleWrite = std::function<int32_t(const uint8_t*, size_t)>;

    CommandSender(LinkState& state, Clock& clock);

    // The driver library's WriteUSB(frame, 64): bytes written, or -1 (the library gives no reason).
    void setWiredWrite(WiredWrite write);
    // The Bluetooth LE characteristic write: 1 written, 0 failed.
    void setBleWrite(BleWrite write);

    // Sends one command over the link in use and returns after its pacing pause. Returns the
    // Bluetooth LE write's result when it went over Bluetooth LE, else 0.
    //
    // What can fail is each write: hid_write or hid_send_feature_report returning -1, WriteUSB
    // returning -1, the Bluetooth LE write returning 0, or no open interface to write to. A failed
    // write is not repeated (beyond the 2.4 GHz receiver's own tries) and the pacing pauses are
    // kept, so an apply takes its usual time whatever happens; each failure leaves one debug line
    // naming the link, the command and the cause (HidDevice::error()).
    int32_t sendCommand(const CommandBuffer& command);

  private:
    void sendFramed(LinkKind link, const CommandBuffer& command); // link: wired or one of the 4K layouts
    void sendFeature(const CommandBuffer& command);
    WiredWrite wiredWrite() const;
    BleWrite bleWrite() const;

    LinkState& state_;
    Clock& clock_;
    mutable std::mutex writersMutex_;
    WiredWrite wiredWrite_;
    BleWrite bleWrite_;
};

} // namespace velkaro
