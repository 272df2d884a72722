// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/bluez/bluez_ble_gatt.h"

#include "platform/debug_log.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace velkaro {

namespace {

// Keeps an in-memory picture of BlueZ's devices, services and characteristics, and carries GATT
// writes and notifications over D-Bus. The constructor subscribes a receiver on its own thread to
// the bus signals, then asks for the object list, which replaces the picture; later signals amend
// it. Changes that matter to connections end in connectionsChanged, while Value changes go through
// deliver to the listeners registered for that path. The registrations, the picture and the
// watcher each have their own mutex, and the picture's is released before the watcher runs, so the
// watcher may read the picture.
constexpr const char* kService = "org.bluez";
constexpr const char* kDeviceInterface = "org.bluez.Device1";
constexpr const char* kServiceInterface = "org.bluez.GattService1";
constexpr const char* kCharacteristicInterface = "org.bluez.GattCharacteristic1";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kObjectManagerInterface = "org.freedesktop.DBus.ObjectManager";
// Wait between a failed object list and the next request, on top of the time the failed call
// itself took.
constexpr int kListRetryMs = 1000;

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// An object path property, or the object's parent when the property is missing.
QString ownerOf(const QVariantMap& props, const char* property, const QString& path) {
    // A missing property gives an invalid QVariant, which cannot convert to an object path, so the
    // parent path below is used.
    const QVariant v = props.value(property);
    if (v.canConvert<QDBusObjectPath>()) {
        const QString owner = v.value<QDBusObjectPath>().path();
        if (!owner.isEmpty()) return owner;
    }
    // Cuts the last path element: "/a/service10/char11" gives "/a/service10".
    return path.left(path.lastIndexOf('/'));
}

// The object path becomes the id, which writeValue and startNotify turn back into a path. Missing
// properties read as empty, so a characteristic without Flags is neither writable nor notifiable.
BleCharacteristic characteristicFrom(const QString& path, const QVariantMap& chr) {
    const QStringList flags = chr.value(QStringLiteral("Flags")).toStringList();
    BleCharacteristic c;
    c.id = path.toStdString();
    c.uuid = chr.value(QStringLiteral("UUID")).toString().toLower().toStdString();
    // Either kind of write counts, because writeValue tries a request first and falls back to a
    // command.
    c.writable =
        flags.contains(QStringLiteral("write")) || flags.contains(QStringLiteral("write-without-response"));
    // StartNotify serves indications as well as notifications, so either flag will do.
    c.notifiable = flags.contains(QStringLiteral("notify")) || flags.contains(QStringLiteral("indicate"));
    return c;
}

} // namespace

// Lives on the notification thread; QtDBus hands it BlueZ's signals and the replies of the calls
// sent without waiting there.
class BluezReceiver final : public QObject {
    Q_OBJECT
  public:
    explicit BluezReceiver(BluezBleGatt& gatt) : gatt_(gatt) {}

  public slots:
    // The signal's own arguments do not say which object changed; QtDBus passes the message as the
    // last parameter, and its path does. The names of invalidated properties are ignored.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&,
                           const QDBusMessage& message) {
        if (interface == QLatin1String(kDeviceInterface)) {
            gatt_.updateDevice(message.path(), changed, false);
            return;
        }
        if (interface != QLatin1String(kCharacteristicInterface)) return;
        const auto value = changed.find(QStringLiteral("Value"));
        // Other properties of a characteristic change too; only a new Value concerns the
        // listeners.
        if (value == changed.end()) return;
        gatt_.deliver(message.path(), value->toByteArray());
    }

    // Takes the raw message and streams the nested map out by hand. A message with fewer than two
    // arguments is dropped, since both the path and the interfaces are needed.
    void interfacesAdded(const QDBusMessage& message) {
        const QList<QVariant> args = message.arguments();
        if (args.size() < 2) return;
        Interfaces interfaces;
        args[1].value<QDBusArgument>() >> interfaces;
        added(args[0].value<QDBusObjectPath>().path(), interfaces);
    }

    // Shared by InterfacesAdded and the object list. Interfaces that the object lacks are skipped.
    void added(const QString& path, const Interfaces& interfaces) {
        const auto device = interfaces.find(kDeviceInterface);
        if (device != interfaces.end()) gatt_.updateDevice(path, *device, true);
        const auto service = interfaces.find(kServiceInterface);
        if (service != interfaces.end()) gatt_.updateService(path, ownerOf(*service, "Device", path));
        const auto chr = interfaces.find(kCharacteristicInterface);
        if (chr != interfaces.end())
            gatt_.updateCharacteristic(path, characteristicFrom(path, *chr), ownerOf(*chr, "Service", path));
    }

    // Names the interfaces an object lost, which need not be all it had, so each one handled here
    // is looked for.
    void interfacesRemoved(const QDBusMessage& message) {
        const QList<QVariant> args = message.arguments();
        if (args.size() < 2) return;
        const QString path = args[0].value<QDBusObjectPath>().path();
        const QStringList gone = args[1].toStringList();
        if (gone.contains(QLatin1String(kDeviceInterface))) gatt_.removeDevice(path);
        // Services and characteristics share one removal: erasing a path that a map does not hold
        // does nothing.
        if (gone.contains(QLatin1String(kServiceInterface)) ||
            gone.contains(QLatin1String(kCharacteristicInterface)))
            gatt_.removeGattObject(path);
    }

    // Clears the picture on every change of owner, so paths of the previous bluetoothd do not
    // linger, and lists again only when there is a new owner. An empty newOwner means the name was
    // released.
    void ownerChanged(const QString&, const QString&, const QString& newOwner) {
        debugLine("bluez: org.bluez %s", newOwner.isEmpty() ? "has gone" : "is there");
        gatt_.replaceDevices({});
        if (!newOwner.isEmpty()) gatt_.listDevices();
    }

    // Works in two passes. Devices go in first, through replaceDevices, which also clears the
    // services and characteristics, so these can only be added afterwards.
    void objectsListed(const QDBusMessage& reply) {
        if (reply.arguments().isEmpty()) return;
        ManagedObjects objects;
        reply.arguments().first().value<QDBusArgument>() >> objects;
        std::map<QString, QVariantMap> devices;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            const auto device = it.value().find(kDeviceInterface);
            if (device != it.value().end()) devices[it.key().path()] = *device;
        }
        gatt_.replaceDevices(devices);
        // QMap iterates in path order, and a service's path is the beginning of its
        // characteristics' paths, so the service is recorded before updateCharacteristic looks it
        // up.
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            Interfaces gattOnly = it.value();
            // The device is already in place; leaving it here would reset its state and call the
            // watcher once more.
            gattOnly.remove(kDeviceInterface);
            added(it.key().path(), gattOnly);
        }
    }

    // No answer at all (bluetoothd stopped, or too busy) is no reason to think BlueZ absent: ask
    // again. An absent org.bluez is asked again when it gets an owner.
    void listFailed(const QDBusError& error) {
        debugLine("bluez: no object list (%s %s)", qPrintable(error.name()), qPrintable(error.message()));
        if (error.type() == QDBusError::ServiceUnknown) return;
        // With the receiver as context the retry runs on the notification thread, and is dropped
        // if the receiver is deleted first.
        QTimer::singleShot(kListRetryMs, this, [this] { gatt_.listDevices(); });
    }

    // Success needs no action, but callWithCallback takes a slot for the reply as well as one for
    // the error.
    void callDone() {}
    // The second argument is the call that was sent, which lets one slot name the method and path
    // for every request.
    void callFailed(const QDBusError& error, const QDBusMessage& call) {
        debugLine("bluez: %s on %s failed: %s %s", qPrintable(call.member()), qPrintable(call.path()),
                  qPrintable(error.name()), qPrintable(error.message()));
    }

  private:
    // Outlives the receiver, which the destructor of BluezBleGatt deletes.
    BluezBleGatt& gatt_;
};

namespace {

// Blocks the calling thread for up to timeoutMs and asks bluetoothd afresh, without touching the
// picture in memory. An error, a timeout or an empty reply gives nullopt, which the callers turn
// into an empty list.
std::optional<ManagedObjects> managedObjects(const QDBusConnection& bus, int timeoutMs) {
    QDBusMessage request = QDBusMessage::createMethodCall(kService, QStringLiteral("/"),
                                                          kObjectManagerInterface, "GetManagedObjects");
    const QDBusMessage reply = bus.call(request, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        debugLine("bluez: no object list (%s)", qPrintable(reply.errorMessage()));
        return std::nullopt;
    }
    ManagedObjects objects;
    reply.arguments().first().value<QDBusArgument>() >> objects;
    return objects;
}

} // namespace

// Subscribes to the signals before asking for the list: in the other order, a change falling
// between the two would be missed.
BluezBleGatt::BluezBleGatt(const QDBusConnection& bus, int callTimeoutMs)
    : bus_(bus), timeoutMs_(callTimeoutMs), thread_(std::make_unique<QThread>()) {
    thread_->setObjectName(QStringLiteral("bluez notifications"));
    // Has no parent, because QObject refuses to move an object with a parent to another thread;
    // the destructor deletes it by hand.
    receiver_ = new BluezReceiver(*this);
    // Every object's changes, from whichever process owns org.bluez at the time.
    bus_.connect(kService, QString(), kPropertiesInterface, QStringLiteral("PropertiesChanged"), receiver_,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    bus_.connect(kService, QStringLiteral("/"), kObjectManagerInterface, QStringLiteral("InterfacesAdded"),
                 receiver_, SLOT(interfacesAdded(QDBusMessage)));
    bus_.connect(kService, QStringLiteral("/"), kObjectManagerInterface, QStringLiteral("InterfacesRemoved"),
                 receiver_, SLOT(interfacesRemoved(QDBusMessage)));
    // A child of the receiver, so it moves to the thread with it and is deleted with it.
    auto* owner =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, receiver_);
    QObject::connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, receiver_,
                     &BluezReceiver::ownerChanged);
    receiver_->moveToThread(thread_.get());
    thread_->start();
    listDevices();
}

// Goes from the outside in: first no more watcher calls, then no more listeners, then the end of
// the thread, and only then the receiver.
BluezBleGatt::~BluezBleGatt() {
    watchConnections(nullptr);
    std::vector<Registration> left;
    {
        // Only collects the ids here, because stopNotify takes this same non-recursive mutex.
        std::lock_guard lock(mutex_);
        for (const auto& [r, entry] : entries_)
            left.push_back(r);
    }
    for (Registration r : left)
        stopNotify(r);
    thread_->quit();
    thread_->wait();
    // The thread has ended, so nothing can be running in the receiver any more.
    delete receiver_;
}

// The answer arrives on the notification thread, in objectsListed or in listFailed, which may call
// this again after a delay.
void BluezBleGatt::listDevices() {
    QDBusMessage request = QDBusMessage::createMethodCall(kService, QStringLiteral("/"),
                                                          kObjectManagerInterface, "GetManagedObjects");
    // Without org.bluez on the bus the error comes back at once and is only logged; its owner
    // appearing later lists again.
    bus_.callWithCallback(request, receiver_, SLOT(objectsListed(QDBusMessage)), SLOT(listFailed(QDBusError)),
                          timeoutMs_);
}

// The caller does not learn of a failure; callFailed logs it on the notification thread.
void BluezBleGatt::sendWithoutWaiting(const QString& path, const QString& method) {
    QDBusMessage request = QDBusMessage::createMethodCall(kService, path, kCharacteristicInterface, method);
    bus_.callWithCallback(request, receiver_, SLOT(callDone()), SLOT(callFailed(QDBusError, QDBusMessage)),
                          timeoutMs_);
}

// connectionsChanged holds the same mutex while the watcher runs, so this returns only once a
// running watcher is done, and the old one is not called afterwards. The watcher must not call
// this itself: it would wait for its own lock.
void BluezBleGatt::watchConnections(std::function<void()> changed) {
    std::lock_guard lock(watchMutex_);
    watcher_ = std::move(changed);
}

// Runs on the notification thread, with watchMutex_ held and devicesMutex_ free.
void BluezBleGatt::connectionsChanged() {
    std::lock_guard lock(watchMutex_);
    if (watcher_) watcher_();
}

// Lists only devices that are ready for use: while services are still being resolved, a connected
// device is left out.
std::vector<BleDevice> BluezBleGatt::connectedDevices() {
    std::vector<BleDevice> out;
    std::lock_guard lock(devicesMutex_);
    for (const auto& [path, state] : devices_)
        if (state.device.connected && state.servicesResolved) out.push_back(state.device);
    return out;
}

// Merges a device's properties and calls the watcher when the device becomes usable or stops being
// so. For a new device, Connected alone changes nothing (false to false); ServicesResolved then
// makes it usable and calls the watcher; Connected turning false clears both and calls it again.
void BluezBleGatt::updateDevice(const QString& path, const QVariantMap& properties, bool whole) {
    bool before = false, after = false;
    {
        std::lock_guard lock(devicesMutex_);
        auto found = devices_.find(path);
        // A whole set starts from an empty state, so properties it lacks do not survive from
        // before. The state before then counts as not usable, so a whole update of a usable device
        // calls the watcher even if it was usable already.
        if (found == devices_.end() || whole) found = devices_.insert_or_assign(path, DeviceState{}).first;
        DeviceState& state = found->second;
        before = state.device.connected && state.servicesResolved;
        state.device.id = path.toStdString();
        // In a partial update a missing property means unchanged, not empty, so each is tested
        // before it is read.
        if (properties.contains(QStringLiteral("Address")))
            state.device.address = properties.value(QStringLiteral("Address")).toString().toStdString();
        if (properties.contains(QStringLiteral("Connected")))
            state.device.connected = properties.value(QStringLiteral("Connected")).toBool();
        if (properties.contains(QStringLiteral("ServicesResolved")))
            state.servicesResolved = properties.value(QStringLiteral("ServicesResolved")).toBool();
        // Services resolve only over a live link. bluetoothd can take an LE link as up from its
        // ATT channel before the kernel reports the connection, and then never signals Connected.
        if (properties.value(QStringLiteral("ServicesResolved")).toBool()) state.device.connected = true;
        if (properties.contains(QStringLiteral("Modalias")))
            parseBleModalias(properties.value(QStringLiteral("Modalias")).toString().toStdString(),
                             state.device);
        // A device that disconnects has its services resolved again on the next connection.
        if (!state.device.connected) state.servicesResolved = false;
        after = state.device.connected && state.servicesResolved;
    }
    // A Modalias may arrive after the device became usable; the watcher hears of it too, as the
    // device's ids may only now be known.
    if (before != after || (after && properties.contains(QStringLiteral("Modalias")))) connectionsChanged();
}

// Erases the device alone; its services and characteristics leave through removeGattObject. The
// watcher hears of it only if the device was usable.
void BluezBleGatt::removeDevice(const QString& path) {
    bool was = false;
    {
        std::lock_guard lock(devicesMutex_);
        auto found = devices_.find(path);
        if (found == devices_.end()) return;
        was = found->second.device.connected && found->second.servicesResolved;
        devices_.erase(found);
    }
    if (was) connectionsChanged();
}

// Unlike connectedDevices, includes devices that are not connected.
std::vector<BleDevice> BluezBleGatt::knownDevices() {
    std::vector<BleDevice> out;
    std::lock_guard lock(devicesMutex_);
    for (const auto& [path, state] : devices_)
        out.push_back(state.device);
    return out;
}

// Goes from characteristic to service to device, since a characteristic records only its service.
// One whose service is not recorded is left out.
std::vector<BleCharacteristic> BluezBleGatt::knownCharacteristics(const std::string& deviceId) {
    std::vector<BleCharacteristic> out;
    const QString device = QString::fromStdString(deviceId);
    std::lock_guard lock(devicesMutex_);
    for (const auto& [path, known] : characteristics_) {
        const auto service = services_.find(known.service);
        if (service != services_.end() && service->second == device) out.push_back(known.characteristic);
    }
    return out;
}

// Does not call the watcher: updateCharacteristic does, finding the device through the entry
// written here.
void BluezBleGatt::updateService(const QString& path, const QString& device) {
    std::lock_guard lock(devicesMutex_);
    services_[path] = device;
}

void BluezBleGatt::updateCharacteristic(const QString& path, const BleCharacteristic& characteristic,
                                        const QString& service) {
    bool ofConnected = false;
    {
        std::lock_guard lock(devicesMutex_);
        characteristics_[path] = {characteristic, service};
        const auto owner = services_.find(service);
        // An unknown service gives the same end iterator as an unknown device, so one test below
        // covers both.
        const auto device = owner == services_.end() ? devices_.end() : devices_.find(owner->second);
        ofConnected =
            device != devices_.end() && device->second.device.connected && device->second.servicesResolved;
    }
    // bluetoothd may export a characteristic after it said the services were resolved: a
    // subscription that came too early finds it now.
    if (ofConnected) connectionsChanged();
}

void BluezBleGatt::removeGattObject(const QString& path) {
    std::lock_guard lock(devicesMutex_);
    services_.erase(path);
    characteristics_.erase(path);
}

// Starts the picture over from a full list; an empty map leaves every device gone.
void BluezBleGatt::replaceDevices(const std::map<QString, QVariantMap>& devices) {
    {
        std::lock_guard lock(devicesMutex_);
        devices_.clear();
        services_.clear();
        characteristics_.clear();
    }
    // Runs without the lock, which updateDevice takes for itself.
    for (const auto& [path, properties] : devices)
        updateDevice(path, properties, true);
    // Called whatever the list held, because devices that vanished are not seen by updateDevice. A
    // list with two usable devices calls the watcher three times: once for each, and once here.
    connectionsChanged();
}

// Blocks until the reply or the timeout, which also comes back as an error message. The error name
// is stored only on failure.
bool BluezBleGatt::call(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& args, QString* error) {
    QDBusMessage request = QDBusMessage::createMethodCall(kService, path, interface, method);
    request.setArguments(args);
    const QDBusMessage reply = bus_.call(request, QDBus::Block, timeoutMs_);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    debugLine("bluez: %s on %s failed: %s %s", qPrintable(method), qPrintable(path),
              qPrintable(reply.errorName()), qPrintable(reply.errorMessage()));
    if (error) *error = reply.errorName();
    return false;
}

// Reports Connected as BlueZ gives it, without asking whether the services are resolved, so it can
// list a device as connected that connectedDevices still leaves out.
std::vector<BleDevice> BluezBleGatt::devices() {
    std::vector<BleDevice> out;
    const auto objects = managedObjects(bus_, timeoutMs_);
    if (!objects) return out;
    for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
        const auto device = it.value().find(kDeviceInterface);
        if (device == it.value().end()) continue;
        BleDevice d;
        d.id = it.key().path().toStdString();
        d.address = device->value(QStringLiteral("Address")).toString().toStdString();
        d.connected = device->value(QStringLiteral("Connected")).toBool();
        parseBleModalias(device->value(QStringLiteral("Modalias")).toString().toStdString(), d);
        out.push_back(std::move(d));
    }
    return out;
}

// Needs two passes over the objects: the first gathers the device's services, the second takes the
// characteristics that belong to one of them. An unknown device gives an empty list.
std::vector<BleCharacteristic> BluezBleGatt::characteristics(const std::string& deviceId) {
    std::vector<BleCharacteristic> out;
    const auto objects = managedObjects(bus_, timeoutMs_);
    if (!objects) return out;
    const QString device = QString::fromStdString(deviceId);
    QSet<QString> services;
    for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
        const auto service = it.value().find(kServiceInterface);
        if (service != it.value().end() && ownerOf(*service, "Device", it.key().path()) == device)
            services.insert(it.key().path());
    }
    for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
        const auto chr = it.value().find(kCharacteristicInterface);
        if (chr == it.value().end() || !services.contains(ownerOf(*chr, "Service", it.key().path())))
            continue;
        out.push_back(characteristicFrom(it.key().path(), *chr));
    }
    return out;
}

bool BluezBleGatt::writeValue(const std::string& characteristicId, const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0) return false;
    // A write request, so that "written" means the mouse took it: left to choose, bluetoothd sends
    // a command to a characteristic that takes both, which succeeds even when the link drops before
    // the mouse has it. A characteristic that takes only commands gets a command.
    const QByteArray value(reinterpret_cast<const char*>(data), qsizetype(length));
    const QString path = QString::fromStdString(characteristicId);
    QString error;
    if (call(path, kCharacteristicInterface, QStringLiteral("WriteValue"),
             {value, QVariantMap{{QStringLiteral("type"), QStringLiteral("request")}}}, &error))
        return true;
    // Only a refusal of the write type leads to a second try. After a timeout, for one, the value
    // may already have arrived, and sending it again could write it twice.
    if (error != QLatin1String("org.bluez.Error.NotSupported")) return false;
    return call(path, kCharacteristicInterface, QStringLiteral("WriteValue"),
                {value, QVariantMap{{QStringLiteral("type"), QStringLiteral("command")}}});
}

// Returns 0 when nothing was registered; ids start at 1, so no registration has that value, and
// passing it to stopNotify does nothing. Must not be called from a listener, which runs with
// mutex_ held.
BleGatt::Registration BluezBleGatt::startNotify(const std::string& characteristicId, ValueListener listener) {
    if (!listener || characteristicId.empty()) return 0;
    const QString path = QString::fromStdString(characteristicId);
    Registration r;
    bool first;
    {
        std::lock_guard lock(mutex_);
        // A new path starts at 0, so its first user sees 0 and leaves 1; the second sees 1, leaves
        // 2 and sends nothing.
        first = watched_[path]++ == 0;
        r = next_++;
        entries_[r] = {path, std::move(listener)};
    }
    // BlueZ keeps one notification session per client and characteristic: only the first
    // registration of a path starts it, only the last one stops it. The call goes out without
    // waiting for bluetoothd; a refusal is logged, and the next connection subscribes again.
    if (first) sendWithoutWaiting(path, QStringLiteral("StartNotify"));
    return r;
}

// The caller holds mutex_. A count of 2 drops to 1 and stays; a count of 1 is erased, so an absent
// path means that nobody uses it.
void BluezBleGatt::unwatchLocked(const QString& path) {
    auto w = watched_.find(path);
    if (w != watched_.end() && --w->second <= 0) watched_.erase(w);
}

void BluezBleGatt::stopNotify(Registration registration) {
    QString path;
    bool last;
    {
        // Waits for a listener that is running now; after this it is never called again.
        std::lock_guard lock(mutex_);
        auto it = entries_.find(registration);
        // An unknown id, or one already stopped, ends here and does not lower the count a second
        // time.
        if (it == entries_.end()) return;
        path = it->second.path;
        entries_.erase(it);
        unwatchLocked(path);
        last = watched_.count(path) == 0;
    }
    // A device that is gone answers with an error; the registration is dropped anyway.
    if (last) sendWithoutWaiting(path, QStringLiteral("StopNotify"));
}

// Runs on the notification thread and calls each listener of the path under mutex_. The bytes
// belong to value, so a listener that needs them later must copy them.
void BluezBleGatt::deliver(const QString& path, const QByteArray& value) {
    std::lock_guard lock(mutex_);
    for (const auto& [r, entry] : entries_)
        if (entry.path == path)
            entry.listener(reinterpret_cast<const uint8_t*>(value.constData()), size_t(value.size()));
}

} // namespace velkaro

#include "bluez_ble_gatt.moc"
