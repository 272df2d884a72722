// SPDX-License-Identifier: GPL-3.0-or-later
// The Bluetooth LE link against the real bluetoothd in the guest: two virtual controllers (btvirt),
// the mouse played by BlePeripheral on the second, and the program's BleLink over BluezBleGatt on
// the system bus. The test connects the central to the mouse as the desktop would; the link must
// notice the connection from BlueZ, subscribe, decode the mouse's status notifications, write a
// full apply into 0xFEE3 as velkaro-cli prints it (/data/ble_frames.txt, made on the host), and
// follow disconnects, a write cut by a disconnect, bluetoothd stopped, gone and back.

#include "ble_peripheral.h"
#include "links/bluez/bluez_link_parts.h"

#include "links/ble_link.h"
#include "links/bluez/bluez_ble_gatt.h"
#include "platform/window_messages.h"
#include "protocol/apply_profile.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "protocol/store_fixture.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"
#include "support/recording_ui_sink.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

namespace velkaro::vm {
namespace {

using E = UiEffect;
const QString kCentral = QStringLiteral("/org/bluez/hci0");
const QString kPeripheralAdapter = QStringLiteral("/org/bluez/hci1");

using test::BluezLinkParts;

QDBusMessage bluez(const QString& path, const QString& interface, const QString& method,
                   const QList<QVariant>& args = {}, int timeoutMs = 30000) {
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path, interface, method);
    m.setArguments(args);
    return QDBusConnection::systemBus().call(m, QDBus::Block, timeoutMs);
}

QVariant property(const QString& path, const QString& interface, const QString& name) {
    const QDBusMessage r = bluez(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("Get"), {interface, name}, 5000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
    return r.arguments().first().value<QDBusVariant>().variant();
}

bool waitFor(const std::function<bool()>& condition, int ms) {
    return test::waitWithEvents(condition, ms, 20);
}

std::string failed(const QDBusMessage& r) {
    return r.type() == QDBusMessage::ReplyMessage
               ? std::string()
               : (r.errorName() + QLatin1Char(' ') + r.errorMessage()).toStdString();
}

QString hexLine(const QByteArray& bytes) {
    QStringList parts;
    for (char b : bytes)
        parts << QStringLiteral("%1").arg(uint(uint8_t(b)), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(' '));
}

std::vector<std::string> referenceFrames() {
    std::vector<std::string> frames;
    std::ifstream in("/data/ble_frames.txt");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) frames.push_back(line);
    return frames;
}

std::vector<std::string> hexLines(const QList<QByteArray>& values) {
    std::vector<std::string> lines;
    for (const QByteArray& value : values)
        lines.push_back(hexLine(value).toStdString());
    return lines;
}

bool adaptersUp() {
    return property(kCentral, QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Powered")).toBool() &&
           property(kPeripheralAdapter, QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Powered"))
               .toBool();
}

void powerOn() {
    for (const QString& a : {kCentral, kPeripheralAdapter})
        bluez(a, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
              {QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Powered"),
               QVariant::fromValue(QDBusVariant(true))},
              5000);
}

pid_t bluetoothdPid() {
    std::ifstream in("/run/bluetoothd.pid");
    long pid = 0;
    in >> pid;
    return pid_t(pid);
}

void startBluetoothd() {
    qint64 pid = 0;
    QProcess::startDetached(QStringLiteral("/bin/bluetoothd"), {QStringLiteral("-n")}, {}, &pid);
    std::ofstream(("/run/bluetoothd.pid")) << pid;
}

// The link as the program wires it, with the window's part played here: each zero timer the
// backend posts becomes connectionChanged(), the subscription timer subscribeNotifications().
struct LinkUnderTest : BluezLinkParts {
    size_t seenEffects = 0;

    LinkUnderTest() {
        makeGatt(QDBusConnection::systemBus(), 5000);
        makeLink();
        link->init(link->detectAtInit(true));
    }
    ~LinkUnderTest() { dropLink(); }

    void pump() {
        const auto all = ui.effects();
        bool connection = false;
        for (; seenEffects < all.size(); ++seenEffects)
            if (all[seenEffects] == E::startTimer(TIMER_BLE_CONNECTION, 0)) connection = true;
        if (connection) link->connectionChanged();
        if (timers.isArmed(TIMER_BLE_SUBSCRIBE)) {
            timers.killTimer(TIMER_BLE_SUBSCRIBE);
            link->subscribeNotifications();
        }
    }
    bool waitOnline(bool online, int ms = 30000) {
        return waitFor(
            [&] {
                pump();
                return (links.bleOnline.load() == 1) == online && link->subscribed() == online;
            },
            ms);
    }
    // What the link and the backend know, for a failure message.
    std::string state() {
        std::string out = "bleOnline " + std::to_string(links.bleOnline.load()) + ", subscribed " +
                          std::to_string(link->subscribed()) + ", connected and resolved:";
        for (const BleDevice& d : gatt->connectedDevices())
            out += " " + d.id + " (" + std::to_string(gatt->knownCharacteristics(d.id).size()) +
                   " characteristics)";
        return out;
    }
    bool sawEffect(const UiEffect& effect) const {
        const auto all = ui.effects();
        return std::find(all.begin(), all.end(), effect) != all.end();
    }
};

class BluetoothdTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(waitFor(adaptersUp, 1) || (powerOn(), waitFor(adaptersUp, 30000)))
            << "bluetoothd shows no two powered controllers";
    }

    // The peripheral registered on the second controller, and the central connected to it.
    void bringUpMouse() {
        peripheral = std::make_unique<BlePeripheral>(kPeripheralAdapter);
        ASSERT_TRUE(peripheral->error().isEmpty()) << peripheral->error().toStdString();
        const QString address =
            property(kPeripheralAdapter, QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Address"))
                .toString();
        ASSERT_FALSE(address.isEmpty());
        device =
            kCentral + QStringLiteral("/dev_") + QString(address).replace(QLatin1Char(':'), QLatin1Char('_'));
        connect();
    }
    void connect() {
        auto known = [&] {
            return property(device, QStringLiteral("org.bluez.Device1"), QStringLiteral("Address")).isValid();
        };
        // The virtual controllers report an advertisement once, when the scan or the advertising
        // starts; the kernel drops a report that comes in before it counts the discovery as
        // running, which a loaded guest makes likely when the scan starts second. So the
        // advertising starts again once StartDiscovery has answered (discovery running), in
        // rounds for a round whose report still went astray.
        for (int round = 0; round < 3 && !known(); ++round) {
            ASSERT_EQ(failed(bluez(kCentral, QStringLiteral("org.bluez.Adapter1"),
                                   QStringLiteral("SetDiscoveryFilter"),
                                   {QVariantMap{{QStringLiteral("Transport"), QStringLiteral("le")},
                                                {QStringLiteral("DuplicateData"), true}}})),
                      "");
            ASSERT_EQ(failed(bluez(kCentral, QStringLiteral("org.bluez.Adapter1"),
                                   QStringLiteral("StartDiscovery"))),
                      "");
            if (!known()) {
                ASSERT_EQ(peripheral->advertiseAgain().toStdString(), "");
            }
            waitFor(known, 10000);
            bluez(kCentral, QStringLiteral("org.bluez.Adapter1"), QStringLiteral("StopDiscovery"));
        }
        ASSERT_TRUE(known()) << "the central never saw the mouse's advertisement";
        // The virtual controllers of a loaded guest now and then drop a connection while it is
        // being set up ("Connection reset by peer"): the central connects again, as a desktop
        // would. What the link under test makes of the connection is checked by the caller.
        auto resolved = [&] {
            return property(device, QStringLiteral("org.bluez.Device1"), QStringLiteral("ServicesResolved"))
                .toBool();
        };
        QDBusMessage r;
        for (int attempt = 0; attempt < 3; ++attempt) {
            r = bluez(device, QStringLiteral("org.bluez.Device1"), QStringLiteral("Connect"));
            if (r.type() == QDBusMessage::ReplyMessage && waitFor(resolved, 15000)) break;
            if (r.type() == QDBusMessage::ReplyMessage)
                bluez(device, QStringLiteral("org.bluez.Device1"), QStringLiteral("Disconnect"));
        }
        ASSERT_EQ(failed(r), "");
    }
    void disconnect() {
        ASSERT_EQ(failed(bluez(device, QStringLiteral("org.bluez.Device1"), QStringLiteral("Disconnect"))),
                  "");
    }

    std::unique_ptr<BlePeripheral> peripheral;
    QString device;
};

TEST_F(BluetoothdTest, TheLinkFollowsTheMouseThroughConnectsWritesAndBluetoothdRestarts) {
    auto lut = std::make_unique<LinkUnderTest>();
    EXPECT_EQ(lut->links.bleOnline.load(), 0);
    bringUpMouse();
    if (HasFatalFailure()) return;

    SCOPED_TRACE("connected from the central");
    ASSERT_TRUE(lut->waitOnline(true)) << "the link did not go online and subscribe: " << lut->state();
    const auto listed = lut->gatt->devices();
    const auto mouse = std::find_if(listed.begin(), listed.end(),
                                    [&](const BleDevice& d) { return d.id == device.toStdString(); });
    ASSERT_NE(mouse, listed.end());
    EXPECT_EQ(mouse->vendorId, kBleHidVendorId);
    EXPECT_EQ(mouse->productId, kBleHidProductId);
    ASSERT_TRUE(waitFor([&] { return peripheral->notifying(); }, 10000));

    SCOPED_TRACE("a full apply");
    const std::vector<std::string> expected = referenceFrames();
    ASSERT_FALSE(expected.empty()) << "no /data/ble_frames.txt";
    const ProfileRecord firstRun = lut->fx.store.currentCopy();
    auto fullApply = [&] {
        peripheral->clearWrites();
        lut->fx.store.setFullApplyPending();
        EXPECT_TRUE(applyProfile(lut->fx.store, *lut->sender, lut->ui).full);
        // To a characteristic that also takes commands, the peripheral's bluetoothd answers a write
        // request as it sends the value on to this program: the last write the link counts as
        // taken may still be on its way here.
        waitFor([&] { return size_t(peripheral->commandWrites().size()) >= expected.size(); }, 10000);
        return hexLines(peripheral->commandWrites());
    };
    EXPECT_EQ(fullApply(), expected);
    EXPECT_TRUE(peripheral->statusWrites().isEmpty()) << "a command went to 0xFEE4";

    SCOPED_TRACE("status notifications");
    // Status notifications: battery, DPI stage, lighting.
    peripheral->notify(QByteArray::fromHex("91400137"));
    EXPECT_TRUE(waitFor([&] { return lut->sawEffect(E::setText(kPowerLabel, "55%")); }, 10000));
    peripheral->notify(QByteArray::fromHex("91100300"));
    EXPECT_TRUE(waitFor([&] { return lut->fx.store.currentCopy().dpiStage == 2; }, 10000));
    peripheral->notify(QByteArray::fromHex("91705000"));
    EXPECT_TRUE(waitFor([&] { return lut->fx.store.currentCopy().lightingMode == 5; }, 10000));

    // What the mouse reported is the profile now; the reference frames are of the first-run one.
    lut->fx.store.editCurrentAndLastApplied(
        [&](ProfileRecord& current, ProfileRecord& last) { current = last = firstRun; });

    SCOPED_TRACE("a disconnect from the central");
    disconnect();
    ASSERT_TRUE(lut->waitOnline(false)) << "the link stayed online after the disconnect";
    connect();
    ASSERT_TRUE(lut->waitOnline(true)) << "the link did not come back after the reconnect";

    SCOPED_TRACE("the mouse drops the link during a write");
    ASSERT_TRUE(waitFor([&] { return peripheral->notifying(); }, 10000));
    peripheral->clearWrites();
    peripheral->setWriteDelayMs(4000);
    const uint8_t wake[] = {0x07, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08};
    int32_t result = -1;
    QElapsedTimer writing;
    writing.start();
    std::thread worker([&] { result = lut->link->bleWrite(wake, sizeof wake); });
    QThread::msleep(1000);
    disconnect();
    worker.join();
    // bluetoothd holds a requested disconnect for about two seconds, so the mouse may have taken
    // the write before the link went down; then, and only then, it may count as written.
    auto wakeArrived = [&] {
        const QList<QByteArray> writes = peripheral->commandWrites();
        return !writes.isEmpty() &&
               writes.back() == QByteArray(reinterpret_cast<const char*>(wake), sizeof wake);
    };
    // A write reported as taken may still be on its way from the peripheral's bluetoothd (above).
    const bool arrived = waitFor(wakeArrived, result != 0 ? 5000 : 1);
    std::printf("the write cut by the disconnect took %lld ms and was %s; the mouse %s it\n",
                (long long)writing.elapsed(), result != 0 ? "reported written" : "reported failed",
                arrived ? "had received" : "never received");
    EXPECT_TRUE(result == 0 || arrived) << "a write the mouse never received was reported as written";
    ASSERT_TRUE(lut->waitOnline(false));
    peripheral->setWriteDelayMs(0);
    connect();
    ASSERT_TRUE(lut->waitOnline(true));
    EXPECT_EQ(fullApply(), expected) << "the apply after the reconnect";

    SCOPED_TRACE("bluetoothd stopped for 10 s: making the link does not wait for it");
    const pid_t daemon = bluetoothdPid();
    ASSERT_GT(daemon, 0);
    ::kill(daemon, SIGSTOP);
    QElapsedTimer made;
    made.start();
    auto stalled = std::make_unique<LinkUnderTest>();
    stalled->link->subscribeNotifications();
    const qint64 makeMs = made.elapsed();
    QThread::msleep(10000 - std::min<qint64>(makeMs, 10000));
    ::kill(daemon, SIGCONT);
    EXPECT_LT(makeMs, 1000) << "the link waited on a stopped bluetoothd";
    // Once it answers again, the stalled link learns of the connected mouse too.
    EXPECT_TRUE(stalled->waitOnline(true, 30000));
    stalled.reset();

    SCOPED_TRACE("bluetoothd ends and starts again");
    peripheral.reset();
    ::kill(daemon, SIGTERM);
    ASSERT_TRUE(lut->waitOnline(false)) << "the link stayed online with bluetoothd gone";
    ASSERT_TRUE(waitFor(
        [&] {
            return !QDBusConnection::systemBus().interface()->isServiceRegistered(
                QStringLiteral("org.bluez"));
        },
        10000));
    // A link made while BlueZ is absent starts off, at once.
    made.restart();
    auto early = std::make_unique<LinkUnderTest>();
    EXPECT_LT(made.elapsed(), 1000);
    EXPECT_EQ(early->links.bleOnline.load(), 0);
    startBluetoothd();
    ASSERT_TRUE(waitFor(adaptersUp, 1000) ||
                (waitFor(
                     [] {
                         return QDBusConnection::systemBus().interface()->isServiceRegistered(
                             QStringLiteral("org.bluez"));
                     },
                     20000),
                 powerOn(), waitFor(adaptersUp, 30000)));
    bringUpMouse();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(lut->waitOnline(true)) << "the link did not come back after bluetoothd restarted";
    EXPECT_TRUE(early->waitOnline(true)) << "a link made without BlueZ did not pick it up";
    ASSERT_TRUE(waitFor([&] { return peripheral->notifying(); }, 10000));
    peripheral->notify(QByteArray::fromHex("91400120"));
    EXPECT_TRUE(waitFor([&] { return lut->sawEffect(E::setText(kPowerLabel, "32%")); }, 10000));
    early.reset();
}

} // namespace
} // namespace velkaro::vm

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
