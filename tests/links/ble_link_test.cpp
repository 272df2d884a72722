// SPDX-License-Identifier: GPL-3.0-or-later
#include "ble_test_support.h"
#include "links/link_test_support.h"
#include "protocol/protocol_fixtures.h"
#include "protocol/store_fixture.h"

#include "links/ble_link.h"
#include "links/device_events.h"
#include "links/device_family.h"
#include "platform/hid_path.h"
#include "platform/window_messages.h"
#include "protocol/apply_profile.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"
#include "support/recording_ui_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velkaro {
namespace {

using namespace std::chrono_literals;
using E = UiEffect;
using test::Bytes;
using test::FakeBleGatt;

// The name udev gives the mouse's Bluetooth HID node.
std::string bleHidName(const std::string& address = test::kMouseAddress,
                       const std::string& devnode = "/dev/hidraw7") {
    // Vendor, product and bus are fixed, so two calls differ only by address and device node. A
    // test that passes another devnode with the same address gets a second node of the same mouse.
    HidInterfaceFacts facts;
    facts.vendorId = kBleHidVendorId;
    facts.productId = kBleHidProductId;
    facts.bus = kBusBluetooth;
    facts.device = address;
    facts.devnode = devnode;
    return hidInterfaceName(facts);
}

// The member order matters, since the link takes references to the members above it and the events
// object takes the link's hooks, so each must be built before its user. The timer callback names
// the events object declared below it, which holds because no timer runs until a test advances the
// clock.
struct BleLinkTest : ::testing::Test {
    testing::StoreFixture fx;
    ManualClock clock;
    test::ScriptedHidApi hid;
    FakeBleGatt gatt;
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder{fx.store, links, ui};
    test::IgnoringDecoder nullHandler;
    DeviceFamilies families{hid, links, ui, nullHandler};
    ApplyActivity activity{clock};
    ManualTimerService timers{clock, [this](int id) { events.onTimer(id); }};
    BleLink link{gatt, hid, links, timers, ui, decoder};
    DeviceEvents events{families, links, timers, ui, activity, link.hooks()};

    // The indexes 0 and 1 rely on the order in which FakeBleGatt::mouse() lists its
    // characteristics: command first, status second.
    const FakeBleGatt::Device mouse = FakeBleGatt::mouse();
    const std::string commandChar = mouse.characteristics[0].id;
    const std::string statusChar = mouse.characteristics[1].id;

    // Changes only what an enumeration returns. No arrival is reported, so the link notices the
    // mouse only when detectAtInit() looks.
    void listMouseOnHid() {
        hid.entries.push_back({bleHidName(), kBleHidVendorId, kBleHidProductId, 1, 2, -1});
    }
    // The mouse must already be in the fake, or the subscription finds nothing and the assertion
    // fails. That failure leaves only this helper, and the calling test runs on. Clearing the sink
    // lets a test compare just the effects of its own steps.
    void connectAndSubscribe() {
        link.setBleConnected(1);
        timers.advance(Milliseconds(kBleSubscribeDelayMs));
        ASSERT_TRUE(link.subscribed());
        ui.clear();
    }
    int32_t write(const Bytes& bytes) { return link.bleWrite(bytes.data(), bytes.size()); }
};

TEST_F(BleLinkTest, PresenceAtStartComesFromTheHidList) {
    EXPECT_EQ(link.detectAtInit(true), 0);
    // Presence is both returned and stored: with nothing listed the flag stays 0, and the
    // successful detection below sets it to 1 before init() is called.
    EXPECT_EQ(links.bleOnline.load(), 0);
    listMouseOnHid();
    // hid_init failed: nothing listed counts.
    EXPECT_EQ(link.detectAtInit(false), 0);
    EXPECT_EQ(link.detectAtInit(true), 1);
    EXPECT_EQ(links.bleOnline.load(), 1);
}

TEST_F(BleLinkTest, MouseConnectedAtStartShowsFullBatteryAndSubscribesTwoSecondsLater) {
    gatt.add(mouse);
    listMouseOnHid();
    link.init(link.detectAtInit(true));

    // All the effects must arrive as one batch. The 100% is only a starting value, replaced once
    // the mouse reports its real charge.
    ASSERT_EQ(ui.batches().size(), 1u);
    EXPECT_EQ(
        ui.batches()[0],
        (std::vector<UiEffect>{E::show(kBleIndicator), E::linkPanelRules(), E::progress(kPowerProgress, 100),
                               E::setText(kPowerLabel, "100%"), E::message(WM_LINK_STATE_CHANGED)}));
    EXPECT_EQ(links.bleOnline.load(), 1);
    EXPECT_TRUE(links.anyLinkOnline());

    // One millisecond short of the delay, the link must not even have listed the Bluetooth
    // devices. The last millisecond then sets off the listing and the subscription together.
    timers.advance(Milliseconds(kBleSubscribeDelayMs - 1));
    EXPECT_FALSE(link.subscribed());
    EXPECT_EQ(gatt.listings(), 0);
    timers.advance(1ms);
    EXPECT_TRUE(link.subscribed());
    // Only the status characteristic, not the battery level one beside it.
    EXPECT_EQ(gatt.subscribed(), std::vector<std::string>{statusChar});
    // The address is kept without its colons: C0:FF:EE:12:34:56 becomes C0FFEE123456.
    EXPECT_EQ(link.target()->connectedAddresses, std::vector<std::string>{"C0FFEE123456"});

    ui.clear();
    // The last byte is the charge: 0x37 is 55, which reaches both the bar and the label.
    gatt.notify(statusChar, {0x91, 0x40, 0x01, 0x37});
    EXPECT_EQ(ui.effects(),
              (std::vector<UiEffect>{E::stopTimer(TIMER_CHARGE_ANIMATION), E::progress(kPowerProgress, 55),
                                     E::setText(kPowerLabel, "55%")}));
    // The reported stage counts from one and the stored one from zero, so 0x03 becomes 2. The
    // saved copy is checked as well, because the change has to reach storage and not just memory.
    gatt.notify(statusChar, {0x91, 0x10, 0x03, 0x00});
    EXPECT_EQ(fx.store.currentCopy().dpiStage, 2);
    EXPECT_EQ(fx.savedCurrent().dpiStage, 2);
}

TEST_F(BleLinkTest, ConnectingTakesTheOtherLinksDownInOrder) {
    links.online2G4 = 1;
    links.online4K = 1;
    links.wiredState = 1;
    // Every timer is armed beforehand, so the checks after the connect can tell those it cancels
    // from the one it leaves running.
    for (int id :
         {TIMER_LINK_2G4_TIMEOUT, TIMER_LINK_4K_TIMEOUT, TIMER_LINK_4K_ALT_TIMEOUT, TIMER_CHARGE_ANIMATION})
        timers.setTimer(id, 6000);

    link.setBleConnected(1);

    // The sequence is part of the expectation: the Bluetooth indicator appears first, then the
    // 2.4G link goes down, then the 4K link, and the battery display comes last. The two receivers
    // each produce their own hide, panel rules and message.
    EXPECT_EQ(ui.effects(),
              (std::vector<UiEffect>{E::show(kBleIndicator), E::hide("ms_2_wireless"), E::linkPanelRules(),
                                     E::message(WM_LINK_STATE_CHANGED), E::hide("ms_2_wireless_4k"),
                                     E::linkPanelRules(), E::message(WM_LINK_STATE_CHANGED),
                                     E::linkPanelRules(), E::progress(kPowerProgress, 100),
                                     E::setText(kPowerLabel, "100%"), E::message(WM_LINK_STATE_CHANGED)}));
    EXPECT_EQ(links.online2G4.load(), 0);
    EXPECT_EQ(links.online4K.load(), 0);
    // The cable counts as removed, so the sender no longer picks the framed form.
    EXPECT_EQ(links.wiredState.load(), 2);
    for (int id : {TIMER_LINK_2G4_TIMEOUT, TIMER_LINK_4K_TIMEOUT, TIMER_LINK_4K_ALT_TIMEOUT})
        EXPECT_FALSE(timers.isArmed(id)) << id;
    // Unlike the link timeouts, the charge animation survives a connect. It is the disconnect that
    // stops it, as the device change test shows.
    EXPECT_TRUE(timers.isArmed(TIMER_CHARGE_ANIMATION));
    EXPECT_EQ(timers.dueIn(TIMER_BLE_SUBSCRIBE), Milliseconds(kBleSubscribeDelayMs));
    // Connecting sets both filters at once but leaves the address list empty, since the addresses
    // are gathered only when the delayed subscription lists the devices.
    EXPECT_EQ(*link.target(), (BleLink::Target{kBleVendorText, kBleProductText, {}}));

    CommandBuffer wake{};
    wake.bytes = {0x07, 0x08, 0x01};
    wake.length = 8;
    EXPECT_EQ(linkForCommand(links, wake), LinkKind::BluetoothLE);
}

TEST_F(BleLinkTest, TheSecondLayoutOfTheFourKReceiverStaysUp) {
    // Both layouts are online here, whereas the previous test had only the first. That difference
    // decides whether the connect may hide the shared indicator.
    links.online4K = 1;
    links.online4KAlt = 1;
    link.setBleConnected(1);
    EXPECT_EQ(links.online4KAlt.load(), 1);
    // Its indicator stands for both layouts, so it stays while one of them is online.
    for (const UiEffect& e : ui.effects())
        EXPECT_NE(e, E::hide("ms_2_wireless_4k"));
}

TEST_F(BleLinkTest, DeviceChangesOfTheMouse) {
    gatt.add(mouse);
    const DeviceChange arrival{DeviceChange::Kind::Arrival, bleHidName()};
    const DeviceChange removal{DeviceChange::Kind::Removal, bleHidName()};

    // Other devices and the receivers are no business of this link.
    for (const char* other :
         {"\\\\?\\HID#VID_1D57&PID_FA60&MI_01&LNX&usb-1&/dev/hidraw1",
          "\\\\?\\HID#{00001812-0000-1000-8000-00805F9B34FB}_DEV_VID&02045E_PID&0092_REV&0000_AA"})
        events.onDeviceChange({DeviceChange::Kind::Arrival, other});
    EXPECT_EQ(links.bleOnline.load(), 0);
    EXPECT_TRUE(ui.batches().empty());

    events.onDeviceChange(arrival);
    EXPECT_EQ(links.bleOnline.load(), 1);
    timers.advance(Milliseconds(kBleSubscribeDelayMs));
    ASSERT_TRUE(link.subscribed());

    // The mouse has several nodes; the second one arriving changes nothing.
    ui.clear();
    // The pause separates the second arrival from the first subscription. Had that arrival counted
    // as a new connect, the subscribe timer would be armed again and a batch would have been
    // recorded.
    timers.advance(500ms);
    events.onDeviceChange({DeviceChange::Kind::Arrival, bleHidName(test::kMouseAddress, "/dev/hidraw8")});
    EXPECT_TRUE(ui.batches().empty());
    EXPECT_FALSE(timers.isArmed(TIMER_BLE_SUBSCRIBE));

    // Armed by hand as a repeating timer, so that finding it disarmed afterwards proves the
    // removal cancelled it.
    timers.setTimer(TIMER_CHARGE_ANIMATION, 30, true);
    events.onDeviceChange(removal);
    EXPECT_EQ(links.bleOnline.load(), 0);
    EXPECT_FALSE(link.subscribed());
    // The registration has to be handed back to the backend exactly once; otherwise its listener
    // would go on calling into a link that counts as disconnected.
    EXPECT_EQ(gatt.stopped(), 1u);
    EXPECT_TRUE(gatt.subscribed().empty());
    EXPECT_FALSE(timers.isArmed(TIMER_CHARGE_ANIMATION));
    EXPECT_EQ(ui.effects(),
              (std::vector<UiEffect>{E::hide(kBleIndicator), E::message(WM_LINK_STATE_CHANGED)}));
    // Empty filters are what make the next write return 0, although the fake still holds a
    // connected mouse that would accept it.
    EXPECT_EQ(link.target()->vendorFilter, "");
    EXPECT_EQ(write({0x07, 0x08, 0, 0, 0, 0, 0, 0}), 0);

    // A removal disconnects whatever bleOnline says; the names are compared in upper case.
    ui.clear();
    std::string lower = bleHidName();
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    events.onDeviceChange({DeviceChange::Kind::Removal, lower});
    EXPECT_EQ(ui.effects(),
              (std::vector<UiEffect>{E::hide(kBleIndicator), E::message(WM_LINK_STATE_CHANGED)}));
}

// A backend that follows connections itself (as BlueZ does), over the fake: its word decides.
class TrackingGatt final : public BleGatt {
  public:
    explicit TrackingGatt(FakeBleGatt& inner) : inner_(inner) {}
    std::vector<BleDevice> devices() override { return inner_.devices(); }
    std::vector<BleCharacteristic> characteristics(const std::string& id) override {
        return inner_.characteristics(id);
    }
    bool writeValue(const std::string& id, const uint8_t* data, size_t length) override {
        return inner_.writeValue(id, data, length);
    }
    Registration startNotify(const std::string& id, ValueListener listener) override {
        return inner_.startNotify(id, std::move(listener));
    }
    void stopNotify(Registration r) override { inner_.stopNotify(r); }
    bool tracksConnections() const override { return true; }
    // Storing whatever is passed lets an empty function remove the watcher, and watched() reports
    // exactly that.
    void watchConnections(std::function<void()> changed) override { watcher_ = std::move(changed); }
    std::vector<BleDevice> connectedDevices() override { return connected_; }

    bool watched() const { return bool(watcher_); }
    void report(std::vector<BleDevice> connected) {
        // The list is stored before the watcher runs, so whoever reacts to the call already reads
        // the new connections from connectedDevices().
        connected_ = std::move(connected);
        if (watcher_) watcher_();
    }

  private:
    FakeBleGatt& inner_;
    std::function<void()> watcher_;
    std::vector<BleDevice> connected_;
};

TEST_F(BleLinkTest, ABackendThatFollowsConnectionsDecidesOverTheHidNode) {
    gatt.add(mouse);
    listMouseOnHid();
    TrackingGatt tracking(gatt);
    // This second link shares the link state, timers and sink with the fixture's own. Only the one
    // whose hooks are installed receives device changes and timers, hence the switch on the next
    // line.
    auto tracked = std::make_unique<BleLink>(tracking, hid, links, timers, ui, decoder);
    events.setHooks(tracked->hooks());
    ASSERT_TRUE(tracking.watched());
    // The backend's news arrives as a zero timer for the window to run.
    auto deliver = [&](std::vector<BleDevice> connected) {
        // The zero timer is only an effect recorded by the sink, not a timer in the manual
        // service, so advancing the clock would not run it. The handler is therefore called
        // directly, after checking that the news caused nothing else.
        ui.clear();
        tracking.report(std::move(connected));
        ASSERT_EQ(ui.effects(), (std::vector<UiEffect>{E::startTimer(TIMER_BLE_CONNECTION, 0)}));
        ASSERT_TRUE(events.onTimer(TIMER_BLE_CONNECTION));
    };

    // A node left over from an earlier connection is not the mouse connected.
    EXPECT_EQ(tracked->detectAtInit(true), 0);
    tracked->init(0);

    deliver({mouse.info});
    EXPECT_EQ(links.bleOnline.load(), 1);
    EXPECT_TRUE(timers.isArmed(TIMER_BLE_SUBSCRIBE));
    timers.advance(Milliseconds(kBleSubscribeDelayMs));
    EXPECT_TRUE(tracked->subscribed());

    // A node going while the backend still sees the mouse connected changes nothing; another
    // connected device is not the mouse.
    ui.clear();
    events.onDeviceChange({DeviceChange::Kind::Removal, bleHidName()});
    EXPECT_EQ(links.bleOnline.load(), 1);
    FakeBleGatt::Device keyboard = FakeBleGatt::mouse("/org/bluez/hci0/dev_AA", "AA:BB:CC:00:11:22");
    // The copy differs from the mouse in its address and in the product id, 0x0092 instead of
    // 0x0091, so the link has to compare identities and not just see that something is connected.
    keyboard.info.productId = 0x0092;

    // The disconnect counts though the node stays (newer BlueZ keeps it).
    deliver({keyboard.info});
    EXPECT_EQ(links.bleOnline.load(), 0);
    EXPECT_FALSE(tracked->subscribed());
    events.onDeviceChange({DeviceChange::Kind::Arrival, bleHidName()});
    EXPECT_EQ(links.bleOnline.load(), 0) << "a node arriving without the backend's word connected the mouse";

    // A reconnect subscribes again.
    deliver({keyboard.info, mouse.info});
    timers.advance(Milliseconds(kBleSubscribeDelayMs));
    EXPECT_TRUE(tracked->subscribed());

    // The hooks go back to the fixture's link before the tracked one is destroyed, or the events
    // object would be left calling into a dead link.
    events.setHooks(link.hooks());
    tracked.reset();
    EXPECT_FALSE(tracking.watched()) << "the link left its watcher with the backend";
}

TEST_F(BleLinkTest, ArrivalWhileOnlineFromStartDoesNothing) {
    link.init(1);
    // Half of the two seconds pass before the arrival. A restarted timer would be due in 2000 ms,
    // the untouched one in 1000 ms.
    timers.advance(1000ms);
    ui.clear();
    events.onDeviceChange({DeviceChange::Kind::Arrival, bleHidName()});
    EXPECT_TRUE(ui.batches().empty());
    // The subscription still follows 2 s after the start, not after the arrival.
    EXPECT_EQ(timers.dueIn(TIMER_BLE_SUBSCRIBE), Milliseconds(1000));
}

TEST_F(BleLinkTest, WritesGoToTheCommandCharacteristicOfAConnectedMouseOnly) {
    const Bytes command{0x07, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08};
    // Before any connect the filters are empty: nothing is even looked up.
    EXPECT_EQ(write(command), 0);
    // The fake counts each device listing, so zero shows that the write was turned down before the
    // backend was asked for anything.
    EXPECT_EQ(gatt.listings(), 0);

    struct Case {
        const char* what;
        FakeBleGatt::Device device;
        int32_t result;
    };
    // Each variant departs from the working mouse in what its label names, so an unexpected result
    // points at the condition that was not checked.
    auto other = FakeBleGatt::mouse("/org/bluez/hci0/dev_AA", "AA:BB:CC:DD:EE:FF");
    other.info.productId = 0x0092;
    auto bluetoothSource = FakeBleGatt::mouse();
    bluetoothSource.info.vendorSource = kBleVendorSourceBluetooth;
    auto readOnly = FakeBleGatt::mouse();
    readOnly.characteristics[0].writable = false;
    auto noAddress = FakeBleGatt::mouse("/org/bluez/hci0/dev_none", "");
    const Case cases[] = {
        {"the mouse", FakeBleGatt::mouse(), 1},
        {"another product", other, 0},
        {"vendor id from the Bluetooth source", bluetoothSource, 0},
        {"0xFEE3 not writable", readOnly, 0},
        {"the mouse without an address", noAddress, 0},
        {"the mouse paired but away",
         FakeBleGatt::mouse("/org/bluez/hci0/dev_C0_FF_EE_12_34_56", test::kMouseAddress, false), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake and a new link for each case keep devices, writes and address lists from
        // carrying over to the next.
        FakeBleGatt fresh;
        fresh.add(c.device);
        BleLink l{fresh, hid, links, timers, ui, decoder};
        l.setBleConnected(1);
        // Called directly because the subscribe timer is routed through the fixture's hooks to the
        // fixture's own link, so advancing the clock would never subscribe this one.
        l.subscribeNotifications();
        EXPECT_EQ(l.bleWrite(command.data(), command.size()), c.result);
        if (c.result == 1) {
            EXPECT_EQ(fresh.writes(),
                      (std::vector<FakeBleGatt::Write>{{c.device.characteristics[0].id, command}}));
        } else {
            EXPECT_TRUE(fresh.writes().empty());
        }
    }
}

TEST_F(BleLinkTest, AnEmptyAddressDoesNotLetAnAwayMouseThrough) {
    // A connected device without an address would otherwise match every name.
    gatt.add(FakeBleGatt::mouse("/org/bluez/hci0/dev_C0_FF_EE_12_34_56", test::kMouseAddress, false));
    // It is connected but has neither an address nor the mouse's vendor id, while the real mouse
    // has an address but is away. Neither may add an entry to the address list.
    auto headset = FakeBleGatt::mouse("/org/bluez/hci0/dev_headset", "");
    headset.info.vendorId = 0x1234;
    gatt.add(headset);
    link.setBleConnected(1);
    timers.advance(Milliseconds(kBleSubscribeDelayMs));
    EXPECT_FALSE(link.subscribed());
    EXPECT_TRUE(link.target()->connectedAddresses.empty());
    EXPECT_EQ(write({0x07, 0x08, 1, 0, 0, 0, 0, 8}), 0);
    EXPECT_TRUE(gatt.writes().empty());
}

TEST_F(BleLinkTest, AFailedWriteTriesTheNextDeviceAndUsesTheListOfTheLastSubscription) {
    auto first = FakeBleGatt::mouse("/org/bluez/hci0/dev_1", "11:11:11:11:11:11");
    auto second = FakeBleGatt::mouse("/org/bluez/hci0/dev_2", "22:22:22:22:22:22");
    gatt.add(first);
    gatt.add(second);
    // Both mice match the filters, so the refusal by the first is what sends the command on to the
    // second. The fake records accepted writes only, which is why a single entry is expected.
    gatt.failWritesTo(first.characteristics[0].id);
    connectAndSubscribe();
    const Bytes command{0x05, 0x08, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(write(command), 1);
    EXPECT_EQ(gatt.writes(), (std::vector<FakeBleGatt::Write>{{second.characteristics[0].id, command}}));

    // The second mouse goes away; the list is not refreshed until the next subscription, but the
    // system no longer takes writes for it.
    gatt.failWritesTo(second.characteristics[0].id);
    // Marking the device as away does not by itself make the fake refuse writes, so the refusal
    // set up on the line before is needed too. The link's list still holds both addresses
    // afterwards.
    gatt.setConnected(second.info.id, false);
    EXPECT_EQ(write(command), 0);
    EXPECT_EQ(link.target()->connectedAddresses.size(), 2u);
}

TEST_F(BleLinkTest, PollingRateIsNeverSentOverBluetooth) {
    gatt.add(mouse);
    connectAndSubscribe();
    CommandSender sender{links, clock};
    sender.setBleWrite(link.writer());

    CommandBuffer rate{};
    const Bytes rateBytes = testing::hex("06 09 01 04 FB 00 00 00 00");
    std::copy(rateBytes.begin(), rateBytes.end(), rate.bytes.begin());
    rate.length = rateBytes.size();
    // Dropping earlier pauses leaves only those made by the send below. It pauses for 500 ms
    // although the command is refused and nothing reaches the characteristic.
    clock.clearPauses();
    EXPECT_EQ(sender.sendCommand(rate), 0);
    EXPECT_TRUE(gatt.writes().empty());
    EXPECT_EQ(clock.pauses(), std::vector<Milliseconds>{500ms});

    CommandBuffer wake{};
    const Bytes wakeBytes = testing::hex("07 08 01 00 00 00 00 08");
    std::copy(wakeBytes.begin(), wakeBytes.end(), wake.bytes.begin());
    wake.length = wakeBytes.size();
    // The same sender and link deliver this command, so the refusal above depends on the command
    // and not on the connection.
    EXPECT_EQ(sender.sendCommand(wake), 1);
    EXPECT_EQ(gatt.writes(), (std::vector<FakeBleGatt::Write>{{commandChar, wakeBytes}}));
}

TEST_F(BleLinkTest, NotificationsOfNoDataAreDroppedAndShortOnesReadZeros) {
    gatt.add(mouse);
    connectAndSubscribe();
    // Kept to show that the lighting notifications leave the DPI stage alone.
    const ProfileRecord before = fx.store.currentCopy();
    // The listener gets a length of 0 here, and the data pointer of an empty vector may be null,
    // so the length has to be looked at before any byte is read.
    gatt.notify(statusChar, {});
    EXPECT_TRUE(ui.batches().empty());

    // 91 70 without its value bytes: lighting mode 0, as a value of 0 would give.
    gatt.notify(statusChar, {0x91, 0x70});
    EXPECT_EQ(fx.store.currentCopy().lightingMode, 0);
    EXPECT_EQ(ui.effects(), (std::vector<UiEffect>{E::selectComboItem(kLightCombo, 0), E::lightingRule()}));
    ui.clear();
    // The mode is the value byte divided by 16: 0x50 gives 5.
    gatt.notify(statusChar, {0x91, 0x70, 0x50, 0x00});
    EXPECT_EQ(fx.store.currentCopy().lightingMode, 5);
    EXPECT_EQ(before.dpiStage, fx.store.currentCopy().dpiStage);
}

TEST_F(BleLinkTest, ASubscriptionThatFindsNothingIsNotRetriedUntilTheNextConnect) {
    link.setBleConnected(1);
    timers.advance(Milliseconds(kBleSubscribeDelayMs));
    EXPECT_FALSE(link.subscribed());
    gatt.add(mouse);
    // The mouse has been present for five times the subscribe delay, so a repeating timer would
    // have found it by now.
    timers.advance(10s);
    EXPECT_FALSE(link.subscribed());

    // The drop to 0 makes the following call a fresh connect, which arms the subscribe timer
    // again.
    link.setBleConnected(0);
    link.setBleConnected(1);
    timers.advance(Milliseconds(kBleSubscribeDelayMs));
    EXPECT_TRUE(link.subscribed());
    // A second subscription keeps the one it has.
    link.subscribeNotifications();
    EXPECT_EQ(gatt.subscribed().size(), 1u);
}

TEST_F(BleLinkTest, WritesDuringConnectsAndDisconnectsSeeOneWholeList) {
    // The loops below have no limit of their own, so a deadlock or a write that never succeeds
    // would hang the run without it.
    testing::Watchdog watchdog("the test", 60s);
    for (int i = 0; i < 8; ++i)
        gatt.add(FakeBleGatt::mouse("/org/bluez/hci0/dev_" + std::to_string(i),
                                    "C0:FF:EE:00:00:" + std::to_string(10 + i)));
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    // The worker only counts what it sees, and the main thread judges the count after the join.
    std::atomic<int> bad{0};
    std::thread worker([&] {
        const Bytes command{0x07, 0x08, 1, 0, 0, 0, 0, 8};
        while (!stop.load()) {
            // One snapshot is taken and all checks use it. Calling target() again for each check
            // could mix two published states and count a false mismatch.
            const auto target = link.target();
            // Whatever the user-interface thread does, the target is one of the published ones.
            const bool filtered = !target->vendorFilter.empty();
            // Both filters must be set or both empty. A target with just one of them would be a
            // half-made update.
            if (filtered != !target->productFilter.empty()) bad.fetch_add(1);
            // Zero fits a link that is disconnected or not yet subscribed, and eight one that has
            // listed every mouse. Anything between would be a list seen while it was being filled.
            if (target->connectedAddresses.size() != 0 && target->connectedAddresses.size() != 8)
                bad.fetch_add(1);
            const int32_t r = link.bleWrite(command.data(), command.size());
            if (r == 1) written.fetch_add(1);
        }
    });
    // The subscription is called directly instead of waiting for its timer, so that the states
    // change as fast as possible under the worker.
    for (int round = 0; round < 300; ++round) {
        link.setBleConnected(1);
        link.subscribeNotifications();
        link.setBleConnected(0);
    }
    // The rounds end disconnected and the worker may have missed each short connection. This last
    // connect stays up, so the wait below can end.
    link.setBleConnected(1);
    link.subscribeNotifications();
    while (written.load() == 0)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_EQ(bad.load(), 0);
    // The service and characteristic part of the path is the same for all eight mice, so the check
    // covers whichever one took the write and rules out the status characteristic.
    for (const auto& w : gatt.writes())
        EXPECT_NE(w.characteristic.find("/service0010/char0011"), std::string::npos);
}

} // namespace
} // namespace velkaro
