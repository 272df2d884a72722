// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/driver_link.h"

#include "platform/window_messages.h"
#include "protocol/status_decoder.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace velkaro {

namespace {

constexpr uint32_t kLowArrived = 1;
constexpr uint32_t kLowRemoved = 2;

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

} // namespace

uint32_t driverStateEventWord(uintptr_t wParam) {
    if (wParam == 1) return kDriverEventBase + kLowArrived;
    if (wParam == 0) return kDriverEventBase + kLowRemoved;
    return kDriverEventBase;
}

std::string driverLibraryPath() {
    return runTimeLibraryPath(VELKARO_HIDDRIVER_LIBRARY);
}

void freeDriverReport(uintptr_t wParam) {
    std::free(reinterpret_cast<void*>(wParam));
}

DriverLink::DriverLink(LinkState& links, StatusDecoder& decoder, TimerService& timers, UiSink& ui,
                       const VelkaroPostTarget& window, Hooks hooks)
    : links_(links), decoder_(decoder), timers_(timers), ui_(ui), window_(window), hooks_(std::move(hooks)) {}

DriverLink::~DriverLink() {
    // The timers may be gone already; only the library needs closing here.
    closeLibrary();
}

void DriverLink::useEntries(const DriverEntryTable& entries) {
    std::lock_guard lock(entriesMutex_);
    library_.unload();
    entries_ = entries;
    available_ = true;
}

bool DriverLink::loadLibrary(const std::string& path) {
    std::lock_guard lock(entriesMutex_);
    entries_ = {};
    available_ = library_.load(path);
    if (available_) entries_ = resolveDriverEntries(library_);
    return available_;
}

void DriverLink::start() {
    if (started_ || tornDown_) return;
    started_ = true;
    if (!available_) loadLibrary(driverLibraryPath());
    if (!available_) {
        // No library: the wired link stays off and nothing of it is called.
        links_.wiredState = 0;
        ui_.postEffects({UiEffect::hide(kWiredIndicator)});
        return;
    }
    if (entries_.Set_VIDPID) entries_.Set_VIDPID(kWiredVendorId, kWiredProductId);
    if (entries_.Open_DevMonitor)
        entries_.Open_DevMonitor(&window_, int32_t(WM_DRIVER_REPORT), int32_t(WM_DRIVER_STATE));
    if (entries_.Open_FeatureDevice) entries_.Open_FeatureDevice();
    const bool open = entries_.Open_ReportDevice && entries_.Open_ReportDevice() != 0;
    if (open) {
        links_.wiredState = 1;
        ui_.postEffects({UiEffect::setTextKey(kPowerLabel, kChargingTextKey),
                         UiEffect::startTimer(TIMER_CHARGE_ANIMATION, kChargeAnimationMs, true),
                         UiEffect::show(kWiredIndicator)});
    } else {
        // The link comes up later with the library's arrival message.
        links_.wiredState = 0;
        ui_.postEffects({UiEffect::hide(kWiredIndicator)});
    }
}

void DriverLink::onStateEvent(uint32_t word) {
    // Without a library nothing posts these; should one arrive, the wired link still stays off.
    if (tornDown_ || !available_ || (word >> 16) != (kDriverEventBase >> 16)) return;
    switch (word & 0xFFFF) {
    case kLowArrived:
        // While the wait runs the arrival is already under way: a second one changes nothing.
        if (links_.wiredState.load() == 1 || arrivalPending_) return;
        arrivalPending_ = true;
        timers_.setTimer(TIMER_WIRED_ARRIVAL, kWiredArrivalDelayMs);
        return;
    case kLowRemoved:
        // A mouse that went before its wait ended never comes up.
        cancelArrival();
        if (links_.wiredState.load() == 2) return;
        remove();
        return;
    default:
        return;
    }
}

bool DriverLink::onTimer(int id) {
    if (id != TIMER_WIRED_ARRIVAL) return false;
    timers_.killTimer(id);
    if (!arrivalPending_ || tornDown_) return true;
    arrivalPending_ = false;
    arrive();
    return true;
}

void DriverLink::cancelArrival() {
    if (!arrivalPending_) return;
    arrivalPending_ = false;
    timers_.killTimer(TIMER_WIRED_ARRIVAL);
}

void DriverLink::arrive() {
    links_.wiredState = 1;
    if (entries_.Open_FeatureDevice) entries_.Open_FeatureDevice();
    // Not examined: the link counts as online and commands go to WriteUSB either way.
    if (entries_.Open_ReportDevice) entries_.Open_ReportDevice();

    std::vector<UiEffect> e{UiEffect::show(kWiredIndicator), UiEffect::linkPanelRules()};
    if (hooks_.resetChargeRing) hooks_.resetChargeRing();
    e.push_back(UiEffect::setTextKey(kPowerLabel, kChargingTextKey));
    // On the cable the mouse speaks through the wire; the receivers stand aside. The 4K alternative
    // layout and Bluetooth LE stay as they are.
    markLink(links_, LinkKind::Wireless2G4, false, e);
    markLink(links_, LinkKind::Wireless4K, false, e);
    e.push_back(UiEffect::startTimer(TIMER_CHARGE_ANIMATION, kChargeAnimationMs, true));
    e.push_back(UiEffect::message(WM_LINK_STATE_CHANGED));
    ui_.postEffects(std::move(e));
}

void DriverLink::remove() {
    links_.wiredState = 2;
    if (entries_.Close_FeatureDevice) entries_.Close_FeatureDevice();
    if (entries_.Close_ReportDevice) entries_.Close_ReportDevice();
    ui_.postEffects({UiEffect::hide(kWiredIndicator), UiEffect::linkPanelRules(),
                     UiEffect::setText(kPowerLabel, ""), UiEffect::stopTimer(TIMER_CHARGE_ANIMATION),
                     UiEffect::message(WM_LINK_STATE_CHANGED)});
}

void DriverLink::onDriverReport(uintptr_t wParam) {
    std::unique_ptr<uint8_t, FreeDeleter> report(reinterpret_cast<uint8_t*>(wParam));
    if (report) decoder_.decode4KAlt(report.get(), kDriverReportLength);
}

void DriverLink::teardown() {
    if (tornDown_) return;
    cancelArrival();
    closeLibrary();
    tornDown_ = true;
}

void DriverLink::closeLibrary() {
    std::lock_guard lock(entriesMutex_);
    if (available_) {
        if (entries_.Close_FeatureDevice) entries_.Close_FeatureDevice();
        if (entries_.Close_DevMonitor) entries_.Close_DevMonitor();
        if (entries_.Close_ReportDevice) entries_.Close_ReportDevice();
    }
    entries_ = {};
    available_ = false;
    library_.unload();
}

int DriverLink::writeUsb(const uint8_t* frame, size_t length) {
    if (frame == nullptr || length > size_t(INT32_MAX)) return -1;
    std::lock_guard lock(entriesMutex_);
    if (!entries_.WriteUSB) return -1;
    return entries_.WriteUSB(frame, int32_t(length));
}

} // namespace velkaro
