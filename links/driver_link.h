// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wired link: the mouse on its cable, reached through the driver library's entry points. The
// library watches for the mouse and posts WM_DRIVER_STATE (1 arrived, 0 removed) and
// WM_DRIVER_REPORT (a malloc()ed input report) to the main window, which hands them here;
// `wiredState` follows: 0 never seen, 1 online, 2 removed.
//
// The library waits a second after an arrival before it opens the mouse, and that wait runs on a
// one-shot timer (TIMER_WIRED_ARRIVAL) instead of blocking the window; a removal during the wait
// cancels the arrival, and a second arrival during it is ignored as one while online is.
//
// Threads: the constructor, start(), the handlers, onTimer() and teardown() run on the
// user-interface thread; display changes leave as UiEffects in one batch per event, so they keep
// their order with the status decoder's batches (the charging ring's TIMER_CHARGE_ANIMATION travels with
// them). writeUsb() runs on the apply worker. It holds the entry lock while it calls WriteUSB, and teardown
// takes that lock before it closes and unloads the library, so no write runs into a library that is going.
// Every other entry point is called on the user-interface thread only.

#include "links/driver_link_entries.h"
#include "platform/run_time_library.h"
#include "platform/timer_service.h"
#include "platform/ui_sink.h"
#include "protocol/command_sender.h"
#include "protocol/link_state.h"

#include "velkaro/post_target.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace velkaro {

class StatusDecoder;

inline constexpr int32_t kWiredVendorId = 0x1D57;
inline constexpr int32_t kWiredProductId = 0xFA01;
inline constexpr const char* kWiredIndicator = "ms_2_wired";
inline constexpr int kWiredArrivalDelayMs = 1000;
// The size of the buffer the library passes with WM_DRIVER_REPORT.
inline constexpr size_t kDriverReportLength = 64;

// The event word the state handler takes: 0x7F000000 + 1 for an arrival (wParam 1), + 2 for a
// removal (wParam 0), 0x7F000000 alone for anything else.
inline constexpr uint32_t kDriverEventBase = 0x7F000000;
uint32_t driverStateEventWord(uintptr_t wParam);

// The library beside the running executable.
std::string driverLibraryPath();

// Frees a WM_DRIVER_REPORT buffer whose message is dropped unhandled (the window is gone).
void freeDriverReport(uintptr_t wParam);

class DriverLink {
  public:
    struct Hooks {
        // Step of the arrival that starts the charging ring from empty (DeviceEvents::resetChargeRing).
        std::function<void()> resetChargeRing;
    };

    // `window` is the main window's post record, handed to Open_DevMonitor; the link keeps its own
    // copy alive until the library is unloaded.
    DriverLink(LinkState& links, StatusDecoder& decoder, TimerService& timers, UiSink& ui,
               const VelkaroPostTarget& window, Hooks hooks = {});
    ~DriverLink(); // closes and unloads the library if teardown() did not
    DriverLink(const DriverLink&) = delete;
    DriverLink& operator=(const DriverLink&) = delete;

    // Before start(): take the entry points from this table (the simulated mouse on its cable, or a
    // test's double) instead of loading the library.
    void useEntries(const DriverEntryTable& entries);
    // Before start(): load the library from `path` and resolve its exports; false when it did not
    // load (loadError() says why). start() loads driverLibraryPath() itself when neither was done.
    bool loadLibrary(const std::string& path);
    const std::string& loadError() const { return library_.error(); }
    // The library loaded or a table given.
    bool available() const { return available_; }

    // The page's initialisation: Set_VIDPID, Open_DevMonitor, Open_FeatureDevice and
    // Open_ReportDevice, then wiredState and the display. The page posts WM_LINK_STATE_CHANGED afterwards.
    void start();
    // WM_DRIVER_STATE, wParam as posted.
    void onDriverState(uintptr_t wParam) { onStateEvent(driverStateEventWord(wParam)); }
    // The state handler on the event word.
    void onStateEvent(uint32_t word);
    // WM_DRIVER_REPORT: decodes the buffer as the 4K alternative family's status reports are
    // decoded, then frees it. Always frees, even after teardown.
    void onDriverReport(uintptr_t wParam);
    // TIMER_WIRED_ARRIVAL; false for any other id.
    bool onTimer(int id);
    // The page's teardown, before the apply worker stops: Close_FeatureDevice, Close_DevMonitor,
    // Close_ReportDevice, then the library is unloaded. Later events are ignored.
    void teardown();

    // The driver library's WriteUSB(frame, 64), for CommandSender::setWiredWrite; -1 when there is
    // no library or no WriteUSB. Apply worker thread.
    int writeUsb(const uint8_t* frame, size_t length);
    CommandSender::WiredWrite wiredWrite() {
        return [this](const uint8_t* frame, size_t length) { return writeUsb(frame, length); };
    }

    bool arrivalPending() const { return arrivalPending_; }

  private:
    void arrive();
    void remove();
    void closeLibrary();
    void cancelArrival();

    LinkState& links_;
    StatusDecoder& decoder_;
    TimerService& timers_;
    UiSink& ui_;
    VelkaroPostTarget window_;
    Hooks hooks_;

    mutable std::mutex entriesMutex_; // writeUsb against the closing and unloading
    DriverEntryTable entries_;
    RunTimeLibrary library_;
    bool available_ = false;
    bool started_ = false;
    bool tornDown_ = false;
    bool arrivalPending_ = false;
};

} // namespace velkaro
