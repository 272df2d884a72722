// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scripted HID devices and a recording decoder for the family tests.

#include "platform/hid_api.h"
#include "protocol/status_report_handler.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velkaro::test {

using Bytes = std::vector<uint8_t>;

// Lets a test play the hardware side of a link: it queues reports on a device found by path, and
// the code that opens the same path reads them and leaves its writes there. ScriptedHidApi owns
// the path-to-device map and hands out shared pointers, so both sides hold one object. The
// decoders are the receiving end, one dropping what it is given and the other storing it for
// comparison. Devices and the recording decoder lock their own state, but ScriptedHidApi has no
// lock, so its lists must not change while another thread uses it.
class ScriptedDevice final : public HidDevice {
  public:
    int write(const uint8_t* data, size_t length) override {
        std::lock_guard lock(mutex_);
        writes.emplace_back(data, data + length);
        return int(length);
    }
    // Feature reports land in writes too, in call order and with nothing to tell them from output
    // reports.
    int sendFeatureReport(const uint8_t* data, size_t length) override { return write(data, length); }
    int read(uint8_t* data, size_t length) override {
        std::lock_guard lock(mutex_);
        ++reads;
        // An empty queue returns 0 at once, even when nonblocking is false, and the attempt still
        // counts in reads.
        if (reports.empty()) return 0;
        Bytes r = reports.front();
        reports.pop_front();
        // A report longer than the buffer loses its tail, as it has already left the queue: a
        // 64-byte report read with length 8 gives 8 bytes, and the next read starts on the next
        // report.
        size_t n = std::min(length, r.size());
        std::copy_n(r.begin(), n, data);
        return int(n);
    }
    int setNonblocking(bool nb) override {
        std::lock_guard lock(mutex_);
        nonblocking = nb;
        return 0;
    }
    void queue(Bytes report) {
        std::lock_guard lock(mutex_);
        reports.push_back(std::move(report));
    }

    std::mutex mutex_;
    std::deque<Bytes> reports;
    std::vector<Bytes> writes;
    int reads = 0;
    bool nonblocking = false;
};

// Enumerates a fixed list; every path opens the same device object each time, or fails when it
// is listed in `failing`.
class ScriptedHidApi final : public HidApi {
  public:
    int init() override { return 0; }
    // Both ids must match exactly; 0 is no wildcard here, unlike in hidapi.
    std::vector<HidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override {
        std::vector<HidDeviceInfo> out;
        for (const auto& i : entries)
            if (i.vendorId == vendorId && i.productId == productId) out.push_back(i);
        return out;
    }
    HidHandle openPath(const std::string& path) override {
        // Only the presence of the key matters, so a path mapped to false is refused as well.
        // lastDenied is set afresh by each open, while lastOpenError keeps its text after a later
        // success.
        lastDenied = denied.count(path) > 0;
        if (failing.count(path) || lastDenied) {
            lastOpenError = "Permission denied";
            return nullptr;
        }
        auto& d = devices[path];
        if (!d) d = std::make_shared<ScriptedDevice>();
        return d;
    }
    void add(const std::string& path, uint16_t product, uint16_t page, uint16_t usage) {
        entries.push_back({path, 0x1D57, product, page, usage, 0});
    }
    // Creates the device if needed, so reports can be queued before the path is opened; failing
    // and denied are not consulted.
    std::shared_ptr<ScriptedDevice> device(const std::string& path) {
        auto& d = devices[path];
        if (!d) d = std::make_shared<ScriptedDevice>();
        return d;
    }

    std::string openError() override { return lastOpenError; }
    bool openDenied() override { return lastDenied; }

    std::vector<HidDeviceInfo> entries;
    std::map<std::string, std::shared_ptr<ScriptedDevice>> devices;
    std::map<std::string, bool> failing;
    std::map<std::string, bool> denied; // refused to this user (EACCES): the node is there
    std::string lastOpenError;
    bool lastDenied = false;
};

// For tests whose status reports go elsewhere or nowhere.
class IgnoringDecoder final : public StatusReportHandler {
  public:
    void onStatusWords(LinkKind, uint16_t, uint16_t) override {}
    void onStatusBytes(LinkKind, const uint8_t*, size_t) override {}
};

class RecordingDecoder final : public StatusReportHandler {
  public:
    struct Words {
        LinkKind link;
        uint16_t code;
        uint16_t value;
        bool operator==(const Words&) const = default;
    };
    void onStatusWords(LinkKind link, uint16_t code, uint16_t value) override {
        std::lock_guard lock(mutex_);
        words_.push_back({link, code, value});
        // Only the low byte decides: value 0x0100 stores 1, 0x0001 stores 0. ack has to point at a
        // live flag before acknowledges is turned on.
        if (acknowledges && code == 0x5091) ack->store((value & 0xFF) == 0 ? 1 : 0);
    }
    void onStatusBytes(LinkKind link, const uint8_t* report, size_t length) override {
        std::lock_guard lock(mutex_);
        bytesLink_ = link;
        bytes_.emplace_back(report, report + length);
    }
    std::vector<Words> words() const {
        std::lock_guard lock(mutex_);
        return words_;
    }
    std::vector<Bytes> bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    // Stands in for the 2.4 GHz decoder's acknowledgement handling.
    bool acknowledges = false;
    std::atomic<int32_t>* ack = nullptr;

  private:
    mutable std::mutex mutex_;
    std::vector<Words> words_;
    std::vector<Bytes> bytes_;
    LinkKind bytesLink_{};
};

} // namespace velkaro::test
