// SPDX-License-Identifier: GPL-3.0-or-later
#include "bluez_mock.h"
#include "links/ble_test_support.h"
#include "links/bluez/bluez_link_parts.h"
#include "protocol/store_fixture.h"

#include "links/ble_link.h"
#include "links/bluez/bluez_ble_gatt.h"
#include "platform/hid_path.h"
#include "platform/window_messages.h"
#include "protocol/apply_profile.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"
#include "support/recording_ui_sink.h"
#include "support/test_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace velkaro {
namespace {

using namespace std::chrono_literals;
using E = UiEffect;

// Runs the BlueZ GATT backend, and the Bluetooth LE link built on it, against a mock BlueZ on a
// private bus. The fixtures stack: BluezTest fills the mock with devices and GATT objects,
// BluezLinkTest adds a link that is already subscribed, and BluezDisconnectTest swaps in a write
// handler that tears the mouse down. Commands go from the sender through link and backend into the
// mock's call log; notifications travel the other way, from the mock to the decoder, and show up
// as recorded window effects or stored settings. Signals arrive asynchronously, so what they
// change is awaited with waitFor before it is checked.
const QString kMouse = QStringLiteral("C0:FF:EE:12:34:56");
const QString kKeyboard = QStringLiteral("AA:BB:CC:00:11:22");
const QString kAwayMouse = QStringLiteral("C0:FF:EE:00:00:02");
// The hexadecimal fields after v, p and d are vendor, product and version: this one has to come
// out as 0x045E, 0x0091 and 1 with the USB vendor source.
const QString kMouseModalias = QStringLiteral("usb:v045Ep0091d0001");
const QString kFee0 = QStringLiteral("0000fee0-0000-1000-8000-00805f9b34fb");
const QString kBatteryService = QStringLiteral("0000180f-0000-1000-8000-00805f9b34fb");
const QString kBatteryLevel = QStringLiteral("00002a19-0000-1000-8000-00805f9b34fb");

using test::BluezLinkParts;

// Waits, with the Qt events of this thread served, until the condition holds.
bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    // The condition is tested before any event is served, so one that already holds returns at
    // once. Otherwise each round serves events for up to 20 ms and then sleeps 5 ms.
    return test::waitWithEvents(condition, ms, 5);
}

// Names the interface of the mouse as a removal event reports it: the Bluetooth bus, the BLE ids
// and the mouse's own address. Passing it to bleDeviceChange is what makes the link under test
// drop its subscription.
std::string removalName() {
    HidInterfaceFacts facts;
    facts.vendorId = kBleHidVendorId;
    facts.productId = kBleHidProductId;
    facts.bus = kBusBluetooth;
    facts.device = kMouse.toStdString();
    facts.devnode = "/dev/hidraw7";
    return hidInterfaceName(facts);
}

// The stand-in BlueZ with the mouse, a keyboard that has a 0xFEE3 of its own, and a second mouse
// that is paired but away.
class BluezTest : public ::testing::Test {
  protected:
    // Declared ahead of the mock, so it is built before it and destroyed after it, and covers the
    // start and the end of the bus as well as the test body.
    testing::Watchdog watchdog{"the test", 90s};
    test::BluezMock mock;
    QString mouse, keyboard, awayMouse;
    QString command, status, battery, keyboardCommand, awayCommand;

    // Parents come before children, because the path of a service is built from the path its
    // device got, and that of a characteristic from its service.
    void SetUp() override {
        ASSERT_TRUE(mock.error().isEmpty()) << mock.error().toStdString();
        mock.addAdapter();
        mouse = mock.addDevice(kMouse, QStringLiteral("Velkaro"), kMouseModalias, true);
        keyboard = mock.addDevice(kKeyboard, QStringLiteral("Keyboard"),
                                  QStringLiteral("usb:v046DpB35Bd0010"), true);
        // Same alias and same ids as the connected mouse; only the address and the connection
        // state tell the two apart, so a choice by ids alone could land on the wrong one.
        awayMouse = mock.addDevice(kAwayMouse, QStringLiteral("Velkaro"), kMouseModalias, false);
        addMouseGatt();
        // The keyboard's service and characteristic repeat the mouse's UUIDs and object names.
        // Only the device part of the path separates them, which is what the lookup under a device
        // has to respect.
        const QString ks = mock.addService(keyboard, QStringLiteral("service0010"), kFee0);
        keyboardCommand = mock.addCharacteristic(
            ks, QStringLiteral("char0011"), QString::fromLatin1(kBleCommandUuid), {QStringLiteral("write")});
        const QString as = mock.addService(awayMouse, QStringLiteral("service0010"), kFee0);
        awayCommand = mock.addCharacteristic(as, QStringLiteral("char0011"),
                                             QString::fromLatin1(kBleCommandUuid), {QStringLiteral("write")});
    }

    // Python for the mouse's WriteValue. It is asked for during SetUp and not in a constructor, so
    // the override of a derived fixture is in effect.
    virtual QString commandWriteCode() { return {}; }

    void addMouseGatt() {
        const QString vendor = mock.addService(mouse, QStringLiteral("service0010"), kFee0);
        // The UUID is registered in upper case while the tests look for kBleCommandUuid, so the
        // link finds its command characteristic only if the backend normalizes the case.
        command = mock.addCharacteristic(
            vendor, QStringLiteral("char0011"), QString::fromLatin1(kBleCommandUuid).toUpper(),
            {QStringLiteral("write-without-response"), QStringLiteral("write")}, commandWriteCode());
        status = mock.addCharacteristic(vendor, QStringLiteral("char0013"),
                                        QString::fromLatin1(kBleNotifyUuid), {QStringLiteral("notify")});
        const QString bs = mock.addService(mouse, QStringLiteral("service0020"), kBatteryService);
        // A second characteristic that can notify, on the same device but not the status one: the
        // link must neither subscribe to it nor decode its values.
        battery = mock.addCharacteristic(bs, QStringLiteral("char0021"), kBatteryLevel,
                                         {QStringLiteral("read"), QStringLiteral("notify")});
    }
};

TEST_F(BluezTest, ListsDevicesWithTheirAddressesAndIds) {
    BluezBleGatt gatt(mock.bus());
    auto devices = gatt.devices();
    // Sorting by address makes the comparison independent of the order in which the backend lists
    // the objects: AA:BB... comes first, then C0:FF:EE:00..., then C0:FF:EE:12...
    std::sort(devices.begin(), devices.end(),
              [](const auto& a, const auto& b) { return a.address < b.address; });
    EXPECT_EQ(devices,
              (std::vector<BleDevice>{
                  {keyboard.toStdString(), kKeyboard.toStdString(), true, kBleVendorSourceUsb, 0x046D, 0xB35B,
                   0x0010},
                  {awayMouse.toStdString(), kAwayMouse.toStdString(), false, kBleVendorSourceUsb, 0x045E,
                   0x0091, 1},
                  {mouse.toStdString(), kMouse.toStdString(), true, kBleVendorSourceUsb, 0x045E, 0x0091, 1},
              }));
}

// bluetoothd may signal a connection only through ServicesResolved: it can count the LE link as up
// from the ATT channel before the kernel's connection event and then leave Connected unsignalled.
TEST_F(BluezTest, ADeviceWhoseServicesResolvedCountsAsConnected) {
    BluezBleGatt gatt(mock.bus());
    auto connected = [&](const QString& path) {
        const auto all = gatt.connectedDevices();
        return std::any_of(all.begin(), all.end(),
                           [&](const BleDevice& d) { return d.id == path.toStdString(); });
    };
    auto known = [&](const QString& path) {
        const auto all = gatt.knownDevices();
        return std::any_of(all.begin(), all.end(),
                           [&](const BleDevice& d) { return d.id == path.toStdString(); });
    };
    // Without this wait the next check would pass merely because the backend had not yet heard of
    // the device.
    ASSERT_TRUE(waitFor([&] { return known(awayMouse); }));
    EXPECT_FALSE(connected(awayMouse));
    mock.updateDevice(awayMouse, {{QStringLiteral("ServicesResolved"), true}});
    EXPECT_TRUE(waitFor([&] { return connected(awayMouse); })) << "resolved services without Connected";
    // Connected was false all along, so it is the signal and not a changed value that has to end
    // the connection, even though ServicesResolved is still true.
    mock.updateDevice(awayMouse, {{QStringLiteral("Connected"), false}});
    EXPECT_TRUE(waitFor([&] { return !connected(awayMouse); })) << "a disconnect still counts";
}

TEST_F(BluezTest, FindsTheCharacteristicsUnderTheDeviceOnly) {
    BluezBleGatt gatt(mock.bus());
    // In the expected entries the first flag stands for writing and the second for notifying. The
    // battery level can also be read, and that shows in neither.
    auto chars = gatt.characteristics(mouse.toStdString());
    std::sort(chars.begin(), chars.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    // UUIDs come in lower case whatever the device shows.
    EXPECT_EQ(chars, (std::vector<BleCharacteristic>{
                         {command.toStdString(), kBleCommandUuid, true, false},
                         {status.toStdString(), kBleNotifyUuid, false, true},
                         {battery.toStdString(), kBatteryLevel.toStdString(), false, true}}));
    EXPECT_TRUE(gatt.characteristics("/org/bluez/hci0/dev_00_00_00_00_00_00").empty());
}

// The link on the BlueZ backend, as the program wires it.
class BluezLinkTest : public BluezTest, protected BluezLinkParts {
  protected:
    // A failed ASSERT in the base only leaves the base's SetUp, so the failure is asked for here
    // before anything is built on a mock that is not up.
    void SetUp() override {
        BluezTest::SetUp();
        if (HasFatalFailure()) return;
        // The call timeout of 3000 ms is well above the 300 ms for which the disconnect test holds
        // back its answer, so that test sees the error reply and not a timeout.
        makeGatt(mock.bus(), 3000);
        // The backend learns of the objects without waiting; the program subscribes 2 s after a
        // connect, by when it has.
        ASSERT_TRUE(waitFor([&] { return gatt->knownCharacteristics(mouse.toStdString()).size() == 3u; }));
        // Needs the backend from makeGatt, since the link keeps working on that object.
        makeLink();
        link->setBleConnected(1);
        link->subscribeNotifications();
        ASSERT_TRUE(link->subscribed());
        // Drops the effects of connecting, so a test finds only what it caused itself.
        ui.clear();
    }
    // Runs while the mock is still up, so link and backend end with their bus present. After an
    // early failure in SetUp both pointers are null and nothing happens.
    void TearDown() override { dropLink(); }
    bool sawEffect(const UiEffect& effect) const {
        const auto all = ui.effects();
        return std::find(all.begin(), all.end(), effect) != all.end();
    }
};

// Has the command line tool print its frames for the settings in dataFolder, one frame per line. A
// failed start, a timeout or a non-zero exit code gives an empty list, so callers must check for
// that before they compare.
QStringList cliFrames(const std::string& dataFolder) {
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the environment of the test run; a simulation setting in it must not
    // reach the tool.
    env.remove(QStringLiteral("VELKARO_SIMULATE"));
    env.insert(QStringLiteral("VELKARO_DATA_DIR"), QString::fromStdString(dataFolder));
    env.insert(QStringLiteral("VELKARO_RES_DIR"), QString::fromStdString(test_paths::source("res")));
    cli.setProcessEnvironment(env);
    cli.start(QString::fromStdString(test_paths::cli()),
              {QStringLiteral("frames"), QStringLiteral("--link"), QStringLiteral("ble")});
    if (!cli.waitForFinished(30000) || cli.exitCode() != 0) return {};
    return QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Formats bytes as the tool prints them, such as "07 08 01". The cast to uint8_t comes first
// because char may be signed: 0x91 would otherwise widen to ffffff91.
QString hexLine(const QByteArray& bytes) {
    QStringList parts;
    for (char b : bytes)
        parts << QStringLiteral("%1").arg(uint(uint8_t(b)), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(' '));
}

TEST_F(BluezLinkTest, AFullApplyArrivesAtFee3ByteForByteAsTheCommandLineToolPrintsIt) {
    // Taken before the apply, so the tool reads the folder before the apply can change anything
    // stored there.
    const QStringList expected = cliFrames(fx.folder.path());
    ASSERT_FALSE(expected.isEmpty());

    fx.store.setFullApplyPending();
    const ApplyResult result = applyProfile(fx.store, *sender, ui);
    EXPECT_TRUE(result.full);

    QStringList written;
    for (const QByteArray& value : mock.writes(command))
        written << hexLine(value);
    // Comparing whole lists also catches a frame that is missing, sent twice or out of order.
    EXPECT_EQ(written, expected);
    // Not the keyboard's 0xFEE3, nor the one of the mouse that is away.
    EXPECT_TRUE(mock.writes(keyboardCommand).isEmpty());
    EXPECT_TRUE(mock.writes(awayCommand).isEmpty());
}

TEST_F(BluezLinkTest, NotificationsReachTheDecoderUntilTheLinkGoesDown) {
    EXPECT_EQ(mock.calls(status, QStringLiteral("StartNotify")), 1);
    EXPECT_EQ(mock.calls(battery, QStringLiteral("StartNotify")), 0);

    // The last byte is the charge: 0x37 is 55, hence "55%" and a progress of 55.
    mock.notify(status, QByteArray::fromHex("91400137"));
    ASSERT_TRUE(waitFor([&] { return sawEffect(E::setText(kPowerLabel, "55%")); }));
    EXPECT_TRUE(sawEffect(E::progress(kPowerProgress, 55)));

    mock.notify(status, QByteArray::fromHex("91100300"));
    // Stored and saved on the notification thread.
    EXPECT_TRUE(
        waitFor([&] { return fx.store.currentCopy().dpiStage == 2 && fx.savedCurrent().dpiStage == 2; }));

    // Another characteristic's value is not a status report.
    ui.clear();
    // Three values in a row: 0x30 (48) from the battery level, an empty status value, then 0x20
    // (32) from the status characteristic. They arrive in order, so once "32%" is shown a wrongly
    // accepted 48 would have been recorded already, and its absence can be checked without a
    // further wait.
    mock.notify(battery, QByteArray::fromHex("91400130"));
    mock.notify(status, QByteArray());
    mock.notify(status, QByteArray::fromHex("91400120"));
    ASSERT_TRUE(waitFor([&] { return sawEffect(E::setText(kPowerLabel, "32%")); }));
    EXPECT_FALSE(sawEffect(E::setText(kPowerLabel, "48%")));

    link->bleDeviceChange({DeviceChange::Kind::Removal, removalName()});
    EXPECT_FALSE(link->subscribed());
    EXPECT_EQ(mock.calls(status, QStringLiteral("StopNotify")), 1);
    ui.clear();
    mock.notify(status, QByteArray::fromHex("91400110"));
    // Give a stray delivery the time it would need.
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(ui.batches().empty());
}

// The mouse drops the connection while it is taking a write: BlueZ answers late with an error,
// and the device and its GATT objects are gone by then.
class BluezDisconnectTest : public BluezLinkTest {
  protected:
    // The sleep keeps the write outstanding for 0.3 s. Cutting two parts off the characteristic's
    // path gives the device, whose Connected is then set to false and signalled. The objects below
    // it are collected first, because removing them while walking the dictionary would break the
    // loop, and their interface names are read before the removal for the signal. The device
    // object itself stays. The exception comes last and becomes the answer to the write.
    QString commandWriteCode() override {
        return QStringLiteral(
            "import time\n"
            "time.sleep(0.3)\n"
            "dev = self.path.rsplit('/', 2)[0]\n"
            "objects[dev].props['org.bluez.Device1']['Connected'] = dbus.Boolean(False, variant_level=1)\n"
            "objects[dev].EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as',\n"
            "    ['org.bluez.Device1', {'Connected': dbus.Boolean(False, variant_level=1)}, []])\n"
            "gone = []\n"
            "for k in list(objects):\n"
            "    if k.startswith(dev + '/'):\n"
            "        gone.append(k)\n"
            "for k in gone:\n"
            "    interfaces = list(objects[k].props.keys())\n"
            "    objects['/'].RemoveObject(k)\n"
            "    objects['/'].EmitSignal('org.freedesktop.DBus.ObjectManager', 'InterfacesRemoved', 'oas',\n"
            "        [dbus.ObjectPath(k), interfaces])\n"
            "raise dbus.exceptions.DBusException('Not connected', name='org.bluez.Error.Failed')\n");
    }
};

TEST_F(BluezDisconnectTest, AWriteDuringTheDisconnectFailsCleanly) {
    CommandBuffer wake{};
    const uint8_t bytes[] = {0x07, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08};
    std::copy(std::begin(bytes), std::end(bytes), wake.bytes.begin());
    wake.length = sizeof bytes;

    // Set by hand, so the sender has an online link to write through; the failed write and the
    // removal must bring it back to 0.
    links.bleOnline = 1;
    // Starts at a value other than the expected 0, so the check proves that sendCommand stored its
    // result.
    int32_t result = -1;
    // The write blocks its caller until the mock answers, so it needs a thread of its own while
    // this one delivers the removal. The join below comes before result is read.
    std::thread worker([&] { result = sender->sendCommand(wake); });
    // The removal reaches the user-interface thread while the write is still out.
    std::this_thread::sleep_for(100ms);
    link->bleDeviceChange({DeviceChange::Kind::Removal, removalName()});
    worker.join();

    EXPECT_EQ(result, 0);
    EXPECT_EQ(links.bleOnline.load(), 0);
    EXPECT_FALSE(link->subscribed());
    EXPECT_EQ(link->bleWrite(bytes, sizeof bytes), 0);

    // Connected again, the mouse is not listed as connected and has no characteristics left. BlueZ
    // sent the removal before its answer to the write, but the backend takes its signals on a thread
    // of its own: a real reconnection comes long after it has them.
    ASSERT_TRUE(waitFor([&] {
        // A mouse that is listed as disconnected and one that is not listed at all both satisfy
        // the wait.
        for (const BleDevice& d : gatt->knownDevices())
            if (d.id == mouse.toStdString() && d.connected) return false;
        return gatt->knownCharacteristics(mouse.toStdString()).empty();
    })) << "the backend never learned of the removal";
    // Reports the connection once more, but with no characteristics known the subscription finds
    // nothing to attach to and the link stays unsubscribed.
    link->setBleConnected(1);
    link->subscribeNotifications();
    EXPECT_FALSE(link->subscribed());
    EXPECT_TRUE(link->target()->connectedAddresses.size() == 1u); // the keyboard
    EXPECT_EQ(link->bleWrite(bytes, sizeof bytes), 0);
    EXPECT_TRUE(gatt->characteristics(mouse.toStdString()).empty());
}

} // namespace
} // namespace velkaro
