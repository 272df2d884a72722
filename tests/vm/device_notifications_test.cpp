// SPDX-License-Identifier: GPL-3.0-or-later
// Device notifications from the kernel's uevents (the guest runs no udev daemon), their interface
// names, and the device-change handler acting on them: a re-open after an arrival, the link going
// offline at once on a removal.

#include "vm_support.h"

#include "links/device_events.h"
#include "links/device_family.h"
#include "platform/hid_path.h"
#include "platform/hidapi_device.h"
#include "platform/udev_notifications.h"
#include "platform/window_messages.h"
#include "protocol/apply_profile.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"
#include "support/recording_ui_sink.h"

#include <poll.h>

#include <algorithm>
#include <set>

namespace velkaro::vm {
namespace {

// The user-interface thread's part: wait on the monitor and dispatch until `done` holds.
bool pumpUntil(UdevNotifications& notes, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        pollfd p{notes.fd(), POLLIN, 0};
        poll(&p, 1, 10);
        notes.dispatch();
    }
    return true;
}

struct Recorded {
    std::vector<DeviceChange> changes;
    std::vector<std::string> names(DeviceChange::Kind kind, const std::set<std::string>& devnodes) const {
        std::vector<std::string> out;
        for (const auto& c : changes) {
            auto node = devnodeFromPath(c.interfaceName);
            if (c.kind == kind && node && devnodes.count(*node)) out.push_back(c.interfaceName);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::vector<std::string> enumeratedNames(HidApi& hid, uint16_t productId,
                                         const std::set<std::string>& devnodes) {
    std::set<std::string> names;
    for (const auto& e : hid.enumerate(kVendorId, productId)) {
        auto node = devnodeFromPath(e.path);
        if (node && devnodes.count(*node)) names.insert(e.path);
    }
    return {names.begin(), names.end()};
}

class NotificationsTest : public ::testing::TestWithParam<FamilyId> {};

TEST_P(NotificationsTest, ArrivalAndRemovalCarryTheNamesOfTheReceiversInterfaces) {
    HidapiBackend hid;
    ASSERT_EQ(hid.init(), 0);
    UdevNotifications notes;
    Recorded seen;
    ASSERT_TRUE(notes.start([&](const DeviceChange& c) { seen.changes.push_back(c); }));
    EXPECT_TRUE(notes.usingKernelEvents());

    auto receiver = plugReceiver(GetParam());
    ASSERT_TRUE(receiver);
    const std::set<std::string> nodes = {receiver->configInterface().devnode(),
                                         receiver->statusInterface().devnode()};
    ASSERT_TRUE(pumpUntil(notes, [&] { return seen.names(DeviceChange::Kind::Arrival, nodes).size() == 2; }));
    const auto arrivals = seen.names(DeviceChange::Kind::Arrival, nodes);
    // The names the families open by, so a removal finds its slots.
    EXPECT_EQ(arrivals, enumeratedNames(hid, receiver->productId(), nodes));
    const bool is2G4 = GetParam() == FamilyId::Wireless2G4;
    for (const auto& name : arrivals) {
        EXPECT_EQ(isReceiver2G4Interface(name), is2G4) << name;
        EXPECT_EQ(isReceiver4KInterface(name), !is2G4) << name;
    }

    receiver.reset();
    ASSERT_TRUE(pumpUntil(notes, [&] { return seen.names(DeviceChange::Kind::Removal, nodes).size() == 2; }));
    EXPECT_EQ(seen.names(DeviceChange::Kind::Removal, nodes), arrivals);
    notes.stop();
}

// A receiver plugged in before the program started is named when the monitor starts, so its
// removal still carries the names the families opened it by.
TEST(Notifications, ARemovalNamesAReceiverThatWasThereBeforeTheStart) {
    HidapiBackend hid;
    ASSERT_EQ(hid.init(), 0);
    auto receiver = plugReceiver(FamilyId::Wireless4K);
    ASSERT_TRUE(receiver);
    const std::set<std::string> nodes = {receiver->configInterface().devnode(),
                                         receiver->statusInterface().devnode()};
    const auto names = enumeratedNames(hid, kProduct4K, nodes);
    ASSERT_EQ(names.size(), 2u);

    // Names of its own, so nothing the enumeration above remembered can help it.
    HidNodeNames ownNames;
    UdevNotifications notes(UdevNotifications::Source::Automatic, ownNames);
    Recorded seen;
    ASSERT_TRUE(notes.start([&](const DeviceChange& c) { seen.changes.push_back(c); }));
    receiver.reset();
    ASSERT_TRUE(pumpUntil(notes, [&] { return seen.names(DeviceChange::Kind::Removal, nodes).size() == 2; }));
    EXPECT_EQ(seen.names(DeviceChange::Kind::Removal, nodes), names);
    notes.stop();
}

INSTANTIATE_TEST_SUITE_P(Layouts, NotificationsTest,
                         ::testing::Values(FamilyId::Wireless2G4, FamilyId::Wireless4K,
                                           FamilyId::Wireless4KAlt),
                         [](const auto& p) { return std::string(layoutName(p.param)); });

struct PlugCase {
    const char* name;
    FamilyId family;
    int reopenTimer;
    int otherTimer;
    std::atomic<int32_t> LinkState::*online;
};

void PrintTo(const PlugCase& c, std::ostream* os) {
    *os << c.name;
}

const PlugCase kPlugCases[] = {
    {"2g4", FamilyId::Wireless2G4, TIMER_REOPEN_RECEIVER, TIMER_REOPEN_4K_RECEIVER, &LinkState::online2G4},
    {"4k", FamilyId::Wireless4K, TIMER_REOPEN_4K_RECEIVER, TIMER_REOPEN_RECEIVER, &LinkState::online4K},
    // Every family tests a removal against its own product, so the second layout goes offline too.
    {"4kalt", FamilyId::Wireless4KAlt, TIMER_REOPEN_4K_RECEIVER, TIMER_REOPEN_RECEIVER,
     &LinkState::online4KAlt},
};

class PlugTest : public ::testing::TestWithParam<PlugCase> {};

// The program's chain, with the receiver plugged in after start: notification, re-open timer,
// openFamily, recognition; then unplugged: notification, removeInterface, link offline.
TEST_P(PlugTest, PluggingInOpensTheFamilyAndUnpluggingTakesTheLinkOffline) {
    const PlugCase& c = GetParam();
    HidapiBackend hid;
    ASSERT_EQ(hid.init(), 0);
    LinkState links;
    RecordingUiSink ui;
    RecordingHandler handler;
    DeviceFamilies families(hid, links, ui, handler);
    ManualClock clock;
    ApplyActivity activity(clock);
    DeviceEvents* eventsPtr = nullptr;
    ManualTimerService timers(clock, [&](int id) { eventsPtr->onTimer(id); });
    DeviceEvents events(families, links, timers, ui, activity);
    eventsPtr = &events;

    UdevNotifications notes;
    Recorded seen;
    ASSERT_TRUE(notes.start([&](const DeviceChange& change) {
        seen.changes.push_back(change);
        events.onDeviceChange(change);
    }));
    families.openAll();
    DeviceFamily& family = families.family(c.family);
    EXPECT_EQ(family.configCount(), 0);

    auto receiver = plugReceiver(c.family);
    ASSERT_TRUE(receiver);
    const std::set<std::string> nodes = {receiver->configInterface().devnode(),
                                         receiver->statusInterface().devnode()};
    ASSERT_TRUE(pumpUntil(notes, [&] { return seen.names(DeviceChange::Kind::Arrival, nodes).size() == 2; }));
    EXPECT_TRUE(timers.isArmed(c.reopenTimer));
    EXPECT_FALSE(timers.isArmed(c.otherTimer));

    timers.advance(Milliseconds(999));
    EXPECT_EQ(family.configCount(), 0);
    timers.advance(Milliseconds(1));
    EXPECT_FALSE(timers.isArmed(c.reopenTimer));
    ASSERT_EQ(family.configCount(), 1);
    ASSERT_TRUE(receiver->sendStatus(0x40, 0x3701));
    ASSERT_TRUE(eventually([&] { return (links.*c.online).load() == 1; }));

    ui.clear();
    receiver.reset();
    ASSERT_TRUE(pumpUntil(notes, [&] { return seen.names(DeviceChange::Kind::Removal, nodes).size() == 2; }));
    // At once, without waiting for the silence timer.
    EXPECT_EQ((links.*c.online).load(), 0);
    EXPECT_TRUE(family.activeDevice().empty());
    auto effects = ui.effects();
    EXPECT_NE(std::find(effects.begin(), effects.end(), UiEffect::message(WM_LINK_STATE_CHANGED)),
              effects.end());
    notes.stop();
    families.stopAll();
}

INSTANTIATE_TEST_SUITE_P(Receivers, PlugTest, ::testing::ValuesIn(kPlugCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace velkaro::vm
