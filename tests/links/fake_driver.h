// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test double of the driver library: an entry table of plain functions over one recorder, so a
// test sees every call the wired link makes, in order, and decides what the opens return.

#include "links/driver_link_entries.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkaro::testing {

// Routes the driver's entry points to static functions that look up one process-wide instance,
// because a plain function pointer carries no object with it. Each call leaves its name in calls,
// and some also store their arguments, under one mutex; the atomics can be read without it. The
// record outlives a single test, so a test that needs a clean one calls reset() first.
// closeFeatureDevice and writeUsb also work together through closing, which lets a write tell that
// teardown has begun.
struct FakeDriver {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> writes;
    int32_t vendorId = 0, productId = 0;
    VelkaroPostTarget target{nullptr, nullptr};
    const VelkaroPostTarget* targetAddress = nullptr;
    int32_t dataMessage = 0, stateMessage = 0;
    int32_t reportOpenResult = 1;
    // Set by the first close of teardown's sequence; a write after it ran into a closing library.
    std::atomic<bool> closing{false};
    std::atomic<int> writesWhileClosing{0};
    std::atomic<int> writeDelayUs{0};

    static FakeDriver& instance() {
        static FakeDriver d;
        return d;
    }
    // A write still sleeping in writeUsb holds no lock, so it adds its entry after the reset;
    // threads that write have to be finished first.
    void reset() {
        std::lock_guard lock(mutex);
        calls.clear();
        writes.clear();
        vendorId = productId = 0;
        target = {nullptr, nullptr};
        targetAddress = nullptr;
        dataMessage = stateMessage = 0;
        reportOpenResult = 1;
        closing = false;
        writesWhileClosing = 0;
        writeDelayUs = 0;
    }
    void record(const char* name) {
        std::lock_guard lock(mutex);
        calls.emplace_back(name);
    }
    std::vector<std::string> callList() {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Leaves writes alone, so afterwards the WriteUSB names in calls no longer pair up with the
    // entries there.
    void clearCalls() {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    std::vector<std::vector<uint8_t>> writeList() {
        std::lock_guard lock(mutex);
        return writes;
    }

    static int32_t setVidPid(int32_t v, int32_t p) {
        auto& d = instance();
        // record() takes the same non-recursive mutex, so it has to return before the lock below;
        // the other order would lock it twice on one thread.
        d.record("Set_VIDPID");
        std::lock_guard lock(d.mutex);
        d.vendorId = v;
        d.productId = p;
        return 1;
    }
    static int32_t openDevMonitor(const VelkaroPostTarget* t, int32_t data, int32_t state) {
        auto& d = instance();
        d.record("Open_DevMonitor");
        std::lock_guard lock(d.mutex);
        d.targetAddress = t;
        // A null target keeps the copy from an earlier call, while targetAddress does become null.
        if (t) d.target = *t;
        d.dataMessage = data;
        d.stateMessage = state;
        return 1;
    }
    static int32_t openFeatureDevice() {
        instance().record("Open_FeatureDevice");
        return 1;
    }
    static int32_t openReportDevice() {
        auto& d = instance();
        d.record("Open_ReportDevice");
        std::lock_guard lock(d.mutex);
        return d.reportOpenResult;
    }
    static int32_t writeUsb(const uint8_t* data, int32_t length) {
        auto& d = instance();
        // Tested on entry, before the delay: with a delay of 500 us and a close 200 us in, the
        // write is not counted, though its name lands after Close_FeatureDevice.
        if (d.closing) ++d.writesWhileClosing;
        if (int us = d.writeDelayUs) std::this_thread::sleep_for(std::chrono::microseconds(us));
        // The name and the bytes go in under one lock, so concurrent writes keep the same order in
        // both lists. The sleep comes before it, leaving other calls free to record meanwhile.
        std::lock_guard lock(d.mutex);
        d.calls.emplace_back("WriteUSB");
        d.writes.emplace_back(data, data + length);
        return length;
    }
    static int32_t closeFeatureDevice() {
        // Raised before the name is recorded, so a write that starts between the two steps already
        // counts. It stays up until reset().
        instance().closing = true;
        instance().record("Close_FeatureDevice");
        return 1;
    }
    static int32_t closeReportDevice() {
        instance().record("Close_ReportDevice");
        return 1;
    }
    static int32_t closeDevMonitor() {
        instance().record("Close_DevMonitor");
        return 1;
    }
    static int32_t setFeature(const uint8_t*, int32_t) {
        instance().record("SetFeature");
        return 0;
    }
    static int32_t getFeature(uint8_t*, int32_t) {
        instance().record("GetFeature");
        return 0;
    }
    // Returns 0 and leaves the buffer untouched, as getFeature does.
    static int32_t readUsb(uint8_t*, int32_t) {
        instance().record("ReadUSB");
        return 0;
    }

    static DriverEntryTable entries() {
        DriverEntryTable t;
        t.Set_VIDPID = &setVidPid;
        t.Open_DevMonitor = &openDevMonitor;
        t.Open_FeatureDevice = &openFeatureDevice;
        t.Open_ReportDevice = &openReportDevice;
        t.WriteUSB = &writeUsb;
        t.Close_FeatureDevice = &closeFeatureDevice;
        t.Close_ReportDevice = &closeReportDevice;
        t.Close_DevMonitor = &closeDevMonitor;
        t.SetFeature = &setFeature;
        t.GetFeature = &getFeature;
        t.ReadUSB = &readUsb;
        return t;
    }
};

} // namespace velkaro::testing
