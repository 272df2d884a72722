// SPDX-License-Identifier: GPL-3.0-or-later
#include "ble_peripheral.h"

#include "links/ble_gatt.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMap>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <thread>

namespace velkaro::vm {

namespace {

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// Offers bluetoothd a tree of D-Bus objects, registers it as a GATT application and an
// advertisement, and keeps what a central writes. The constructor exports the tree and starts the
// handler's thread before its blocking registrations, because bluetoothd asks about the objects
// while those calls still wait. handleMessage appends writes under mutex_, and the test reads
// copies under the same lock. Values go the other way as a PropertiesChanged signal, raised by a
// status write or by notify().
const QString kRoot = QStringLiteral("/org/velkaro/mouse");
const QString kService = kRoot + QStringLiteral("/service0");
const QString kCommand = kService + QStringLiteral("/char0");
const QString kStatus = kService + QStringLiteral("/char1");
const QString kAdvertisement = kRoot + QStringLiteral("/advertisement");
const QString kFee0 = QStringLiteral("0000fee0-0000-1000-8000-00805f9b34fb");

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kGattService = QStringLiteral("org.bluez.GattService1");
const QString kGattCharacteristic = QStringLiteral("org.bluez.GattCharacteristic1");
const QString kAdvertisementInterface = QStringLiteral("org.bluez.LEAdvertisement1");

// Maps object path to interface to properties, the shape GetManagedObjects returns. Service is
// wrapped as a QDBusObjectPath because a plain string would go out with the wrong D-Bus type.
ManagedObjects gattObjects() {
    ManagedObjects objects;
    objects[QDBusObjectPath(kService)][kGattService] = {{QStringLiteral("UUID"), kFee0},
                                                        {QStringLiteral("Primary"), true}};
    objects[QDBusObjectPath(kCommand)][kGattCharacteristic] = {
        {QStringLiteral("UUID"), QString::fromLatin1(kBleCommandUuid)},
        {QStringLiteral("Service"), QVariant::fromValue(QDBusObjectPath(kService))},
        {QStringLiteral("Flags"),
         QStringList{QStringLiteral("write"), QStringLiteral("write-without-response")}}};
    objects[QDBusObjectPath(kStatus)][kGattCharacteristic] = {
        {QStringLiteral("UUID"), QString::fromLatin1(kBleNotifyUuid)},
        {QStringLiteral("Service"), QVariant::fromValue(QDBusObjectPath(kService))},
        {QStringLiteral("Flags"),
         QStringList{QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("notify")}}};
    objects[QDBusObjectPath(kAdvertisement)][kAdvertisementInterface] = {
        {QStringLiteral("Type"), QStringLiteral("peripheral")},
        {QStringLiteral("ServiceUUIDs"), QStringList{kFee0}},
        {QStringLiteral("LocalName"), QStringLiteral("Velkaro")},
        // A central's discovery lists only devices that say they may be found.
        {QStringLiteral("Discoverable"), true}};
    return objects;
}

} // namespace

// Answers bluetoothd for every object under kRoot. Lives on the peripheral's thread.
class PeripheralObjects final : public QDBusVirtualObject {
  public:
    explicit PeripheralObjects(BlePeripheral& owner) : owner_(owner), objects_(gattObjects()) {}

    QString introspect(const QString&) const override { return {}; }

    // Dispatches on interface, member and path, as one handler stands for the whole tree. False
    // hands the call back to QtDBus as not handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString path = message.path();
        const QString interface = message.interface();
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (interface == kObjectManager && member == QLatin1String("GetManagedObjects")) {
            ManagedObjects out;
            // The application's objects for its root; nothing under the advertisement.
            if (path == kRoot)
                for (auto it = objects_.cbegin(); it != objects_.cend(); ++it)
                    if (it.key().path() != kAdvertisement) out.insert(it.key(), it.value());
            return reply(connection, message, {QVariant::fromValue(out)});
        }
        // A path outside the map gives an empty set of interfaces, so GetAll on it answers with no
        // properties instead of an error.
        const Interfaces interfaces = objects_.value(QDBusObjectPath(path));
        if (interface == kProperties && member == QLatin1String("GetAll") && !args.isEmpty())
            return reply(connection, message, {interfaces.value(args[0].toString())});
        if (interface == kProperties && member == QLatin1String("Get") && args.size() >= 2)
            return reply(connection, message,
                         {QVariant::fromValue(
                             QDBusVariant(interfaces.value(args[0].toString()).value(args[1].toString())))});
        if (interface == kAdvertisementInterface && member == QLatin1String("Release"))
            return reply(connection, message, {});
        if (interface != kGattCharacteristic) return false;
        // Returns the Value last written to the status characteristic. The entry is missing before
        // a first write, and for the command characteristic throughout; toByteArray() then gives
        // an empty array.
        if (member == QLatin1String("ReadValue"))
            return reply(
                connection, message,
                {interfaces.value(kGattCharacteristic).value(QStringLiteral("Value")).toByteArray()});
        if (member == QLatin1String("WriteValue") && !args.isEmpty()) {
            const QByteArray value = args[0].toByteArray();
            int delayMs = 0;
            {
                // Covers the lists and the copy of the delay, not the sending below. A command
                // write is recorded before its delay starts, so a test sees it while the central
                // still waits.
                std::lock_guard lock(owner_.mutex_);
                if (path == kCommand) {
                    owner_.commandWrites_.append(value);
                    delayMs = owner_.writeDelayMs_;
                } else {
                    owner_.statusWrites_.append(value);
                }
            }
            if (path == kStatus) {
                // Stored before the signal goes out, so that a ReadValue following the
                // notification returns the same bytes.
                objects_[QDBusObjectPath(kStatus)][kGattCharacteristic][QStringLiteral("Value")] = value;
                // What the central writes here comes back to it as a notification.
                sendValue(connection, value);
            }
            // Status writes leave delayMs at 0 and are answered at once. With a delay of 500 the
            // handler returns straight away and the reply follows about 500 ms later. The detached
            // thread owns copies of the connection and the reply and uses nothing of this object,
            // which may be gone by then.
            if (delayMs == 0) return reply(connection, message, {});
            // Answered from a thread of its own, whichever thread this handler runs on.
            std::thread([bus = QDBusConnection(connection), answer = message.createReply(),
                         delayMs]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                bus.send(answer);
            }).detach();
            return true;
        }
        if (member == QLatin1String("StartNotify") || member == QLatin1String("StopNotify")) {
            // Held until the answer is sent, so notifying() has the new state by the time
            // bluetoothd hears of success.
            std::lock_guard lock(owner_.mutex_);
            owner_.notifying_ = member == QLatin1String("StartNotify");
            return reply(connection, message, {});
        }
        return false;
    }

    // BlueZ passes a changed Value on to subscribed centrals. The arguments are the interface, the
    // changed properties and the invalidated names. No member is touched, so the handler and
    // notify() can both call this without a lock.
    void sendValue(const QDBusConnection& connection, const QByteArray& value) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kStatus, kProperties, QStringLiteral("PropertiesChanged"));
        signal << kGattCharacteristic << QVariantMap{{QStringLiteral("Value"), value}} << QStringList{};
        connection.send(signal);
    }

  private:
    static bool reply(const QDBusConnection& connection, const QDBusMessage& message,
                      const QList<QVariant>& args) {
        QDBusMessage answer = message.createReply(args);
        return connection.send(answer);
    }

    BlePeripheral& owner_;
    ManagedObjects objects_;
};

// Each failure leaves its text in error_ and returns early, with the object still fit to be
// destroyed. The connection name is fixed, so keep one instance at a time.
BlePeripheral::BlePeripheral(const QString& adapter)
    : adapter_(adapter),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("velkaro-peripheral"))),
      thread_(std::make_unique<QThread>()) {
    // QtDBus can marshal the nested maps only once both types are registered, so this comes before
    // any message.
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    if (!bus_.isConnected()) {
        error_ = QStringLiteral("no system bus: ") + bus_.lastError().message();
        return;
    }
    objects_ = new PeripheralObjects(*this);
    const bool exported = bus_.registerVirtualObject(kRoot, objects_, QDBusConnection::SubPath);
    // Moved after the export, which gives the object a child of its own thread.
    objects_->moveToThread(thread_.get());
    thread_->start();
    if (!exported) {
        error_ = QStringLiteral("cannot export the peripheral's objects");
        return;
    }
    // bluetoothd calls GetManagedObjects on kRoot before it answers this, while the constructing
    // thread is blocked for up to 20 seconds. The export and the running thread must be in place
    // first.
    QDBusMessage app = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), adapter_,
                                                      QStringLiteral("org.bluez.GattManager1"),
                                                      QStringLiteral("RegisterApplication"));
    app << QVariant::fromValue(QDBusObjectPath(kRoot)) << QVariantMap();
    QDBusMessage answer = bus_.call(app, QDBus::Block, 20000);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        error_ = QStringLiteral("RegisterApplication: ") + answer.errorName() + QLatin1Char(' ') +
                 answer.errorMessage();
        return;
    }
    error_ = advertise();
}

// Returns an empty string on success, otherwise the method with the D-Bus error. Only the register
// call takes an options map.
QString BlePeripheral::advertisingCall(const QString& method) {
    QDBusMessage ad = QDBusMessage::createMethodCall(
        QStringLiteral("org.bluez"), adapter_, QStringLiteral("org.bluez.LEAdvertisingManager1"), method);
    ad << QVariant::fromValue(QDBusObjectPath(kAdvertisement));
    if (method == QLatin1String("RegisterAdvertisement")) ad << QVariantMap();
    const QDBusMessage answer = bus_.call(ad, QDBus::Block, 20000);
    if (answer.type() == QDBusMessage::ReplyMessage) return {};
    return method + QStringLiteral(": ") + answer.errorName() + QLatin1Char(' ') + answer.errorMessage();
}

QString BlePeripheral::advertise() {
    // bluetoothd answers once the controller has switched advertising on.
    QString error = advertisingCall(QStringLiteral("RegisterAdvertisement"));
    if (error.isEmpty()) advertising_ = true;
    return error;
}

// If unregistering fails, advertising_ stays true and a repeated call tries that step again. If
// only the new registration fails, it is false and the next call goes straight to advertise().
QString BlePeripheral::advertiseAgain() {
    if (advertising_) {
        const QString error = advertisingCall(QStringLiteral("UnregisterAdvertisement"));
        if (!error.isEmpty()) return error;
        advertising_ = false;
    }
    return advertise();
}

// The order matters: withdraw the tree so that no new call comes in, end the thread, and only then
// delete the object that lived on it. Without a bus, objects_ is null and the thread never
// started.
BlePeripheral::~BlePeripheral() {
    if (objects_ != nullptr) bus_.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
    thread_->quit();
    thread_->wait();
    delete objects_;
    QDBusConnection::disconnectFromBus(QStringLiteral("velkaro-peripheral"));
}

// Sends from the caller's thread and stores nothing: what ReadValue and statusWrites() return does
// not change.
void BlePeripheral::notify(const QByteArray& value) {
    if (objects_ != nullptr) objects_->sendValue(bus_, value);
}

bool BlePeripheral::notifying() const {
    std::lock_guard lock(mutex_);
    return notifying_;
}

QList<QByteArray> BlePeripheral::commandWrites() const {
    std::lock_guard lock(mutex_);
    return commandWrites_;
}

QList<QByteArray> BlePeripheral::statusWrites() const {
    std::lock_guard lock(mutex_);
    return statusWrites_;
}

void BlePeripheral::clearWrites() {
    std::lock_guard lock(mutex_);
    commandWrites_.clear();
    statusWrites_.clear();
}

// Applies to command writes handled from now on; one already held keeps the delay it started with.
void BlePeripheral::setWriteDelayMs(int ms) {
    std::lock_guard lock(mutex_);
    writeDelayMs_ = ms;
}

} // namespace velkaro::vm
