// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mouse's USB receivers, played through /dev/uhid: each receiver is two HID interfaces (two
// kernel HID devices, two hidraw nodes) whose phys share the USB device part, as usbhid names
// them ("usb-0000:00:14.0-2/input0" and ".../input1"). Reports written to the configuration
// interface reach a simulated mouse; the 2.4 GHz receiver acknowledges each command the mouse
// took with a status report, and tests send status reports of their own.

#include "uhid_device.h"

#include "protocol/link_state.h"
#include "sim/simulated_mouse.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velkaro::vm {

inline constexpr uint16_t kVendorId = 0x1D57;
inline constexpr uint16_t kProduct2G4 = 0xFA60;
inline constexpr uint16_t kProduct4K = 0xFA65;

// Every status report the receivers send: report id 0x03 and 63 bytes.
inline constexpr size_t kStatusReportSize = 64;
// The 4K configuration interface's output report: report id 0x04 and 64 bytes.
inline constexpr size_t kOutputReportSize = 65;

struct UsagePairInfo {
    uint16_t usagePage;
    uint16_t usage;
    bool operator==(const UsagePairInfo&) const = default;
};

// What a receiver's descriptors declare, in descriptor order: the top-level collections of the
// configuration interface and of the status interface.
struct ReceiverShape {
    uint16_t productId;
    std::vector<UsagePairInfo> configCollections;
    std::vector<UsagePairInfo> statusCollections;
};
const ReceiverShape& receiverShape(FamilyId layout);

std::vector<uint8_t> configDescriptor(FamilyId layout);
std::vector<uint8_t> statusDescriptor(FamilyId layout);

// 03 91 <subType> <value low> <value high>, zero-padded to the status report size.
std::vector<uint8_t> statusReport(uint8_t subType, uint16_t value);

class UhidReceiver {
  public:
    // `port` is the USB device part of both interfaces' phys, e.g. "usb-0000:00:14.0-2".
    static std::unique_ptr<UhidReceiver> create(FamilyId layout, const std::string& port, std::string* error);
    ~UhidReceiver();

    FamilyId layout() const { return layout_; }
    uint16_t productId() const { return receiverShape(layout_).productId; }
    const std::string& port() const { return port_; }
    UhidDevice& configInterface() { return *config_; }
    UhidDevice& statusInterface() { return *status_; }
    SimulatedMouse& mouse() { return mouse_; }

    bool sendStatus(uint8_t subType, uint16_t value) {
        return status_->sendInput(statusReport(subType, value));
    }
    // 2.4 GHz: answer every command the mouse took with 03 91 50 00 00 (on by default).
    void setAcknowledge(bool on) { acknowledge_ = on; }
    // Reports the mouse took (a command, or a valid block chunk).
    int acceptedReports() const { return accepted_.load(); }

  private:
    UhidReceiver(FamilyId layout, std::string port) : layout_(layout), port_(std::move(port)) {}
    void onConfigReport(const UhidReport& report);

    FamilyId layout_;
    std::string port_;
    SimulatedMouse mouse_;
    std::atomic<bool> acknowledge_{true};
    std::atomic<int> accepted_{0};
    std::unique_ptr<UhidDevice> config_;
    std::unique_ptr<UhidDevice> status_;
};

} // namespace velkaro::vm
