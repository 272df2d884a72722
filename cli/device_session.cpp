// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/device_session.h"

#include "sim/simulated_hid.h"
#include "wiring/seams.h"

#include <thread>

namespace velkaro::cli {

void StatusCollector::remember(LinkKind link, const StatusMeaning& meaning) {
    if (meaning.kind != StatusKind::Battery) return;
    std::lock_guard lock(mutex_);
    battery_[size_t(link)] = meaning;
}

void StatusCollector::onStatusWords(LinkKind link, uint16_t code, uint16_t value) {
    remember(link, decodeStatusWords(link, code, value));
    if (StatusReportHandler* next = forward_.load()) next->onStatusWords(link, code, value);
}

void StatusCollector::onStatusBytes(LinkKind link, const uint8_t* report, size_t length) {
    remember(link, decodeStatusBytes(report, length));
    if (StatusReportHandler* next = forward_.load()) next->onStatusBytes(link, report, length);
}

std::optional<StatusMeaning> StatusCollector::battery(LinkKind link) const {
    std::lock_guard lock(mutex_);
    return battery_[size_t(link)];
}

DeviceSession::~DeviceSession() {
    stop();
}

bool DeviceSession::open(std::string& error) {
    // The simulated receivers keep real time too: the tool shows what a user would see.
    hid_ = makeHidApiFromEnvironment(SystemClock::instance());
    simulated_ = dynamic_cast<SimulatedHid*>(hid_.get()) != nullptr;
    if (hid_->init() != 0) {
        error = "cannot initialise HID access";
        return false;
    }
    families_ = std::make_unique<DeviceFamilies>(*hid_, links_, ui_, collector_);
    families_->openAll();
    return true;
}

void DeviceSession::waitForMouse(std::chrono::milliseconds timeout, bool wantBattery) {
    using namespace std::chrono;
    constexpr milliseconds kGrace{300};
    auto deadline = steady_clock::now() + timeout;
    bool settled = false;
    while (steady_clock::now() < deadline) {
        bool anyOnline = false;
        bool allReported = true;
        for (LinkKind link : {LinkKind::Wireless2G4, LinkKind::Wireless4K, LinkKind::Wireless4KAlt}) {
            if (onlineFlagOf(links_, link)->load() == 0) continue;
            anyOnline = true;
            if (wantBattery && !collector_.battery(link)) allReported = false;
        }
        if (anyOnline && allReported) {
            // A second receiver may answer a moment after the first.
            if (!settled) {
                settled = true;
                const auto graceEnd = steady_clock::now() + kGrace;
                if (graceEnd < deadline) deadline = graceEnd;
                continue;
            }
            if (steady_clock::now() + milliseconds(20) >= deadline) return;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
}

void DeviceSession::stop() {
    if (families_) families_->stopAll();
    collector_.forwardTo(nullptr);
}

} // namespace velkaro::cli
