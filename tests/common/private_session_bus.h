// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dbus-daemon of the test's own, so stand-in services (BlueZ, the notification daemon) never
// meet the machine's session or system bus. Needs a QCoreApplication and Qt D-Bus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>
#include <QVariantList>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace velkaro::testing {

// Ends a helper process: politely first, then for good.
inline void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

class PrivateSessionBus {
  public:
    PrivateSessionBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) {
            error_ = QStringLiteral("dbus-daemon did not start");
            return;
        }
        QDeadlineTimer deadline(10000);
        while (!daemon_.canReadLine() && !deadline.hasExpired())
            daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address_.isEmpty()) error_ = QStringLiteral("dbus-daemon printed no address");
    }
    ~PrivateSessionBus() { stopProcess(daemon_); }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not come up (error() says why).
    const QString& address() const { return address_; }
    const QString& error() const { return error_; }

  private:
    QProcess daemon_;
    QString address_;
    QString error_;
};

// A private bus, a connection of the test's own to it and, unless `dbusmockTemplate` is empty, a
// python3-dbusmock template on it that owns `service` before the constructor returns.
class StandInService {
  public:
    StandInService(const QString& dbusmockTemplate, const QString& service) : service_(service) {
        if (bus_.address().isEmpty()) {
            error_ = bus_.error();
            return;
        }
        static std::atomic<int> serial{0};
        name_ = QStringLiteral("velkaro-stand-in-%1").arg(serial.fetch_add(1));
        QDBusConnection connection = QDBusConnection::connectToBus(bus_.address(), name_);
        if (!connection.isConnected()) {
            error_ = QStringLiteral("cannot connect to the private bus: ") + connection.lastError().message();
            return;
        }
        if (dbusmockTemplate.isEmpty()) return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        mock_.setProcessEnvironment(env);
        mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock_.setStandardOutputFile(QProcess::nullDevice());
        // Debian's own interpreter, where python3-dbusmock is installed.
        mock_.setProgram(QStringLiteral("/usr/bin/python3"));
        mock_.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                            QStringLiteral("--template"), dbusmockTemplate});
        mock_.start();
        if (!mock_.waitForStarted(5000)) {
            error_ = QStringLiteral("python3-dbusmock did not start");
            return;
        }
        const QDeadlineTimer deadline(15000);
        while (!connection.interface()->isServiceRegistered(service).value()) {
            if (mock_.state() == QProcess::NotRunning || deadline.hasExpired()) {
                error_ = QStringLiteral("the stand-in %1 did not appear on the bus").arg(service);
                return;
            }
            QThread::msleep(50);
        }
    }
    ~StandInService() {
        if (!name_.isEmpty()) QDBusConnection::disconnectFromBus(name_);
        stopProcess(mock_);
    }
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    // Empty when the bus, the connection and the stand-in are up.
    const QString& error() const { return error_; }
    const QString& address() const { return bus_.address(); }
    QDBusConnection connection() const { return QDBusConnection(name_); }

    // The arguments of each call of `method` that the stand-in's object at `path` received, in
    // order (dbusmock's own record of them).
    std::vector<QVariantList> methodCalls(const QString& path, const QString& method) const {
        QDBusMessage request = QDBusMessage::createMethodCall(
            service_, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
        request << method;
        const QDBusMessage reply = connection().call(request, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << " on " << path.toStdString() << ": "
            << reply.errorMessage().toStdString();
        std::vector<QVariantList> out;
        if (reply.arguments().isEmpty()) return out;
        const QDBusArgument calls = reply.arguments().first().value<QDBusArgument>();
        calls.beginArray();
        while (!calls.atEnd()) {
            quint64 time = 0;
            QVariantList args;
            calls.beginStructure();
            calls >> time >> args;
            calls.endStructure();
            out.push_back(args);
        }
        calls.endArray();
        return out;
    }

  private:
    QString service_;
    PrivateSessionBus bus_; // before the stand-in: it goes last
    QProcess mock_;
    QString name_;
    QString error_;
};

} // namespace velkaro::testing
