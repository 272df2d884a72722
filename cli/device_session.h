// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mouse as the device commands find it: the three HID receiver families opened on the real
// hidapi or the simulated receivers, their reader threads, and what the status reports said.

#include "links/device_family.h"
#include "platform/clock.h"
#include "platform/hid_api.h"
#include "platform/ui_sink.h"
#include "protocol/link_state.h"
#include "protocol/status_decoder.h"
#include "protocol/status_report_handler.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace velkaro::cli {

// The tool has no window: display effects are dropped.
class DiscardingUiSink final : public UiSink {
  public:
    void postMessage(uint32_t, uintptr_t, intptr_t) override {}
    void postEffects(std::vector<UiEffect>) override {}
};

// Remembers the last battery report of each HID link and hands every report on to a decoder once
// one is set. Called on the reader threads.
class StatusCollector final : public StatusReportHandler {
  public:
    void onStatusWords(LinkKind link, uint16_t code, uint16_t value) override;
    void onStatusBytes(LinkKind link, const uint8_t* report, size_t length) override;

    // The decoder must stay alive until the readers are stopped or forwarding is set to null again.
    void forwardTo(StatusReportHandler* decoder) { forward_.store(decoder); }
    std::optional<StatusMeaning> battery(LinkKind link) const;

  private:
    void remember(LinkKind link, const StatusMeaning& meaning);
    mutable std::mutex mutex_;
    std::array<std::optional<StatusMeaning>, 5> battery_;
    std::atomic<StatusReportHandler*> forward_{nullptr};
};

class DeviceSession {
  public:
    DeviceSession() = default;
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Opens hidapi (or the simulation) and the three families. False with error filled when HID
    // cannot be initialised.
    bool open(std::string& error);
    // Waits until a link is online and (when wantBattery) each online link has reported its
    // battery, or until the timeout.
    void waitForMouse(std::chrono::milliseconds timeout, bool wantBattery);
    void stop();

    bool simulated() const { return simulated_; }
    HidApi& hid() { return *hid_; }
    LinkState& links() { return links_; }
    UiSink& ui() { return ui_; }
    StatusCollector& collector() { return collector_; }
    DeviceFamily& family(FamilyId id) { return families_->family(id); }
    // The receivers' nodes that were found but refused to this user (no udev rule).
    std::vector<std::string> deniedNodes() const {
        return families_ ? families_->deniedNodes() : std::vector<std::string>{};
    }

  private:
    std::unique_ptr<HidApi> hid_;
    bool simulated_ = false;
    LinkState links_;
    DiscardingUiSink ui_;
    StatusCollector collector_;
    std::unique_ptr<DeviceFamilies> families_;
};

} // namespace velkaro::cli
