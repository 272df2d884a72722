// SPDX-License-Identifier: GPL-3.0-or-later
#include "bluez_mock.h"
#include "common/private_session_bus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace velkaro::test {

// One method of a mock object: name, in and out signatures, Python code (a(ssss) on the bus).
struct MockMethod {
    QString name;
    // D-Bus signature of the arguments; WriteValue has "aya{sv}", the bytes followed by a
    // dictionary of options.
    QString in;
    // Signature of the result; empty for a method that returns nothing.
    QString out;
    // With empty code the mock does nothing beyond recording the call and answering it.
    QString code;
};

// Found by argument-dependent lookup, so in the struct's own namespace.
QDBusArgument& operator<<(QDBusArgument& arg, const MockMethod& m) {
    // The order of the fields is the wire format: four strings that the mock takes by position, so
    // it must stay name, in, out, code here and in the reading operator.
    arg.beginStructure();
    arg << m.name << m.in << m.out << m.code;
    arg.endStructure();
    return arg;
}

// The tests only send this type, but Qt registers a D-Bus type with both directions, so the
// reading operator has to exist too.
const QDBusArgument& operator>>(const QDBusArgument& arg, MockMethod& m) {
    arg.beginStructure();
    arg >> m.name >> m.in >> m.out >> m.code;
    arg.endStructure();
    return arg;
}

} // namespace velkaro::test

// Has to stand at global scope, after the complete struct and before the first QVariant::fromValue
// that holds a list of these.
Q_DECLARE_METATYPE(velkaro::test::MockMethod)

namespace velkaro::test {

namespace {

const QString kService = QStringLiteral("org.bluez");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kBluezMockInterface = QStringLiteral("org.bluez.Mock");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kGattService = QStringLiteral("org.bluez.GattService1");
const QString kCharacteristic = QStringLiteral("org.bluez.GattCharacteristic1");

// The backend needs a QCoreApplication, and so do QProcess and QtDBus here.
class QtEnvironment final : public ::testing::Environment {
  public:
    // QCoreApplication keeps references to argc and argv for as long as it lives, hence the
    // statics.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "bluez_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
        // Both the struct and its list must be registered before the first AddObject call, or
        // QtDBus cannot marshal the method table.
        qDBusRegisterMetaType<MockMethod>();
        qDBusRegisterMetaType<QList<MockMethod>>();
    }
    void TearDown() override {
        // The application ends here, after the last test, and not during the destruction of static
        // objects.
        delete app_;
        app_ = nullptr;
    }

  private:
    QCoreApplication* app_ = nullptr;
};

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

BluezMock::BluezMock() : service_(QStringLiteral("bluez5"), kService) {}

QDBusConnection BluezMock::bus() const {
    return service_.connection();
}

// Blocks for up to 10 s. An error reply or a timeout is recorded as a failure of the running test,
// with method and path, but does not stop it; the reply is returned either way.
QDBusMessage BluezMock::call(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& args) {
    QDBusMessage request = QDBusMessage::createMethodCall(kService, path, interface, method);
    request.setArguments(args);
    const QDBusMessage reply = bus().call(request, QDBus::Block, 10000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << " on " << path.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
}

QString BluezMock::addAdapter() {
    return call(QStringLiteral("/"), kBluezMockInterface, QStringLiteral("AddAdapter"),
                {kMockAdapter, QStringLiteral("velkaro-test")})
        .arguments()
        .value(0)
        .toString();
}

// The template creates the device from address and alias alone, so Modalias and Paired are set
// afterwards. Connecting comes last, when the ids are already in place.
QString BluezMock::addDevice(const QString& address, const QString& alias, const QString& modalias,
                             bool connected) {
    const QString path = call(QStringLiteral("/"), kBluezMockInterface, QStringLiteral("AddDevice"),
                              {kMockAdapter, address, alias})
                             .arguments()
                             .value(0)
                             .toString();
    call(path, kMockInterface, QStringLiteral("UpdateProperties"),
         {kDevice, QVariantMap{{QStringLiteral("Modalias"), modalias}, {QStringLiteral("Paired"), true}}});
    if (connected) setConnected(address, true);
    return path;
}

// Device is sent as an object path and not as a string, since the two are different D-Bus types.
// The method list is empty but still typed, so that it goes out as a(ssss).
QString BluezMock::addService(const QString& device, const QString& name, const QString& uuid) {
    const QString path = device + QLatin1Char('/') + name;
    const QVariantMap props{{QStringLiteral("UUID"), uuid},
                            {QStringLiteral("Primary"), true},
                            {QStringLiteral("Device"), QVariant::fromValue(QDBusObjectPath(device))}};
    call(QStringLiteral("/"), kMockInterface, QStringLiteral("AddObject"),
         {path, kGattService, props, QVariant::fromValue(QList<MockMethod>{})});
    return path;
}

// The path returned here is the key for notify(), writes() and calls().
QString BluezMock::addCharacteristic(const QString& service, const QString& name, const QString& uuid,
                                     const QStringList& flags, const QString& writeCode) {
    const QString path = service + QLatin1Char('/') + name;
    const QVariantMap props{{QStringLiteral("UUID"), uuid},
                            {QStringLiteral("Service"), QVariant::fromValue(QDBusObjectPath(service))},
                            {QStringLiteral("Flags"), flags},
                            {QStringLiteral("Notifying"), false},
                            {QStringLiteral("Value"), QByteArray()}};
    // ReadValue returns the current Value, so it follows what notify() sets. A write is only
    // recorded and leaves Value alone unless writeCode changes it. StartNotify and StopNotify have
    // no code either: Notifying stays false, and a test sees a subscription by counting the calls.
    const QList<MockMethod> methods{
        {QStringLiteral("ReadValue"), QStringLiteral("a{sv}"), QStringLiteral("ay"),
         QStringLiteral("ret = self.props['org.bluez.GattCharacteristic1']['Value']")},
        {QStringLiteral("WriteValue"), QStringLiteral("aya{sv}"), QString(), writeCode},
        {QStringLiteral("StartNotify"), QString(), QString(), QString()},
        {QStringLiteral("StopNotify"), QString(), QString(), QString()},
    };
    call(QStringLiteral("/"), kMockInterface, QStringLiteral("AddObject"),
         {path, kCharacteristic, props, QVariant::fromValue(methods)});
    return path;
}

// Goes through the template by adapter and address, not by the object path that updateDevice()
// takes.
void BluezMock::setConnected(const QString& address, bool connected) {
    call(QStringLiteral("/"), kBluezMockInterface,
         connected ? QStringLiteral("ConnectDevice") : QStringLiteral("DisconnectDevice"),
         {kMockAdapter, address});
}

void BluezMock::updateDevice(const QString& device, const QVariantMap& properties) {
    call(device, kMockInterface, QStringLiteral("UpdateProperties"), {kDevice, properties});
}

// Works whether or not StartNotify was called, which lets a test send a value after the link has
// unsubscribed.
void BluezMock::notify(const QString& characteristic, const QByteArray& value) {
    call(characteristic, kMockInterface, QStringLiteral("UpdateProperties"),
         {kCharacteristic, QVariantMap{{QStringLiteral("Value"), value}}});
}

// Only the first argument, the bytes, is kept; the options that follow are dropped.
QList<QByteArray> BluezMock::writes(const QString& characteristic) {
    QList<QByteArray> out;
    for (const QVariantList& args : service_.methodCalls(characteristic, QStringLiteral("WriteValue")))
        out.push_back(args.value(0).toByteArray());
    return out;
}

int BluezMock::calls(const QString& path, const QString& method) {
    return int(service_.methodCalls(path, method).size());
}

} // namespace velkaro::test
