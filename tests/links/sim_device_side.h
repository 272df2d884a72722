// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device side wired as the program wires it, on the simulated receivers: the store, the
// decoder behind the readers, the three families, the sender and the worker, and the device
// events on manual timers that the test's window thread arms.

#include "protocol/store_fixture.h"
#include "ui_thread.h"

#include "links/apply_worker.h"
#include "links/device_events.h"
#include "links/device_family.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "sim/simulated_hid.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"

#include <gtest/gtest.h>

#include <mutex>

namespace velkaro::testing {

// The readers of a real run poll every 10 ms, well within every pause of the sender. With
// families set (and the reader threads off), each pause polls every status interface once it has
// passed, so acknowledgements and reports arrive in time and in a repeatable order; without, a
// pause only moves the manual clock.
class PollingClock final : public Clock {
  public:
    explicit PollingClock(ManualClock& inner) : inner_(inner) {}
    Milliseconds now() const override { return inner_.now(); }
    void pause(Milliseconds d) override {
        if (mover) {
            std::lock_guard lock(*mover);
            inner_.pause(d);
        } else {
            inner_.pause(d);
        }
        poll();
    }
    void poll() {
        std::lock_guard lock(mutex_);
        if (!families) return;
        for (FamilyId id : {FamilyId::Wireless2G4, FamilyId::Wireless4K, FamilyId::Wireless4KAlt})
            for (int slot = 0; slot < kReadersPerFamily; ++slot)
                for (int guard = 0; guard < 64 && families->family(id).pollStatusSlot(slot); ++guard) {
                }
    }
    DeviceFamilies* families = nullptr;
    // Held while a pause moves the clock, for a test whose other thread moves it too: the manual
    // timers read the clock and then move it, which must not straddle another thread's move.
    std::mutex* mover = nullptr;

  private:
    ManualClock& inner_;
    std::mutex mutex_;
};

// Any report the mouse refuses fails the test that wrote it: the program's framing must be right.
inline SimOptions failOnSimFault() {
    SimOptions options;
    options.onFault = [](const SimFault& f) { ADD_FAILURE() << "the simulated mouse " << f.describe(); };
    return options;
}

struct SimDeviceSide {
    explicit SimDeviceSide(StatusReading reading = StatusReading::ReaderThreads)
        : families{hid, links, ui, decoder, reading} {
        ui.timers = &timers;
    }

    ManualClock base;         // the mouse, the receivers and the timers
    PollingClock clock{base}; // the sender's and the worker's pauses
    SimulatedHid hid{base, failOnSimFault()};
    StoreFixture fx;
    LinkState links;
    UiThread ui;
    StatusDecoder decoder{fx.store, links, ui};
    DeviceFamilies families;
    CommandSender sender{links, clock};
    ApplyWorker worker{fx.store, sender, links, ui, clock};
    // Fires only after construction, when events exists.
    ManualTimerService timers{base, [this](int id) { events.onTimer(id); }};
    DeviceEvents events{families, links, timers, ui, worker.activity()};
};

} // namespace velkaro::testing
