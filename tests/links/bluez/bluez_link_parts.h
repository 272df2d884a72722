// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Bluetooth LE link on the BlueZ backend as the program wires it (backend, link, sender, the
// decoder and a recording window side), for the tests that run it against a stand-in BlueZ and
// against the real bluetoothd in the guest.

#include "links/ble_link.h"
#include "links/bluez/bluez_ble_gatt.h"
#include "platform/hid_api.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "protocol/store_fixture.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"
#include "support/recording_ui_sink.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <memory>

namespace velkaro::test {

// No HID node at all: the link learns of the mouse from BlueZ alone.
class NoHid final : public HidApi {
  public:
    int init() override { return 0; }
    std::vector<HidDeviceInfo> enumerate(uint16_t, uint16_t) override { return {}; }
    HidHandle openPath(const std::string&) override { return nullptr; }
};

// Waits, with the Qt events of this thread served, until the condition holds.
inline bool waitWithEvents(const std::function<bool()>& condition, int ms, int pauseMs) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
    return true;
}

struct BluezLinkParts {
    testing::StoreFixture fx;
    ManualClock clock;
    NoHid hid;
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder{fx.store, links, ui};
    ManualTimerService timers{clock, [](int) {}};
    std::unique_ptr<BluezBleGatt> gatt;
    std::unique_ptr<BleLink> link;
    std::unique_ptr<CommandSender> sender;

    void makeGatt(const QDBusConnection& bus, int callTimeoutMs) {
        gatt = std::make_unique<BluezBleGatt>(bus, callTimeoutMs);
    }
    // The link on the backend, and the sender writing through it.
    void makeLink() {
        link = std::make_unique<BleLink>(*gatt, hid, links, timers, ui, decoder);
        sender = std::make_unique<CommandSender>(links, clock);
        sender->setBleWrite(link->writer());
    }
    // The link goes before the backend it listens to.
    void dropLink() {
        link.reset();
        gatt.reset();
    }
};

} // namespace velkaro::test
