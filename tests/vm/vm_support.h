// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers shared by the tests that run inside the VM.

#include "uhid_receiver.h"

#include "platform/clock.h"
#include "protocol/status_report_handler.h"
#include "sim/simulated_hid.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velkaro {

// Found by argument-dependent lookup, so it stands beside FamilyId.
inline void PrintTo(FamilyId layout, std::ostream* os) {
    *os << simReceiverKindName(layout);
}

} // namespace velkaro

namespace velkaro::vm {

// Each layout on a USB port of its own, so two receivers never share a device part.
inline const char* defaultPort(FamilyId layout) {
    switch (layout) {
    case FamilyId::Wireless2G4:
        return "usb-0000:00:14.0-2";
    case FamilyId::Wireless4K:
        return "usb-0000:00:14.0-3";
    case FamilyId::Wireless4KAlt:
        return "usb-0000:00:14.0-4";
    }
    return "usb-0000:00:14.0-9";
}

inline const char* layoutName(FamilyId layout) {
    return simReceiverKindName(layout);
}

// A receiver, or a test failure saying why there is none.
inline std::unique_ptr<UhidReceiver> plugReceiver(FamilyId layout, const std::string& port = {}) {
    std::string error;
    auto receiver = UhidReceiver::create(layout, port.empty() ? defaultPort(layout) : port, &error);
    if (!receiver) ADD_FAILURE() << "cannot make the " << layoutName(layout) << " receiver: " << error;
    return receiver;
}

// Polls `done` until it holds or `timeout` passes; the guest is an emulated machine, so the
// timeouts are generous and only a failing test waits them out.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Pauses a fraction of the time asked: the 2.4 GHz acknowledgement must still come back through
// the kernel and a reader thread between two tries, but the suite stays short.
class ScaledClock final : public Clock {
  public:
    explicit ScaledClock(int divisor) : divisor_(divisor) {}
    Milliseconds now() const override {
        return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start_);
    }
    void pause(Milliseconds d) override {
        {
            std::lock_guard lock(mutex_);
            pauses_.push_back(d);
        }
        std::this_thread::sleep_for(d / divisor_);
    }
    std::vector<Milliseconds> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

  private:
    const int divisor_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::vector<Milliseconds> pauses_;
};

// Every status report the readers hand over, in order.
class RecordingHandler final : public StatusReportHandler {
  public:
    struct Words {
        LinkKind link;
        uint16_t code;
        uint16_t value;
    };
    void onStatusWords(LinkKind link, uint16_t code, uint16_t value) override {
        std::lock_guard lock(mutex_);
        words_.push_back({link, code, value});
    }
    void onStatusBytes(LinkKind link, const uint8_t* report, size_t length) override {
        std::lock_guard lock(mutex_);
        bytesLinks_.push_back(link);
        bytes_.emplace_back(report, report + length);
    }
    std::vector<Words> words() const {
        std::lock_guard lock(mutex_);
        return words_;
    }
    std::vector<std::vector<uint8_t>> bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::vector<LinkKind> bytesLinks() const {
        std::lock_guard lock(mutex_);
        return bytesLinks_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Words> words_;
    std::vector<LinkKind> bytesLinks_;
    std::vector<std::vector<uint8_t>> bytes_;
};

inline void PrintTo(const UsagePairInfo& p, std::ostream* os) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04X/%04X", unsigned(p.usagePage), unsigned(p.usage));
    *os << buf;
}

inline std::string hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        if (!s.empty()) s.push_back(' ');
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

} // namespace velkaro::vm
