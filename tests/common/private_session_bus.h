// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dbus-daemon of the test's own, so stand-in services (BlueZ, the notification daemon) never
// meet the machine's session or system bus. Needs a QCoreApplication.

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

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

} // namespace velkaro::testing
