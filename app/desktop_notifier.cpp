// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_notifier.h"

#include "platform/debug_log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>

namespace velkaro {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kServerDecidesTimeout = -1;

std::atomic<int> connectionSerial{0};

} // namespace

DBusDesktopNotifier::DBusDesktopNotifier(QString appName, QString iconFile, QString busAddress)
    : appName_(std::move(appName)), iconFile_(std::move(iconFile)), busAddress_(std::move(busAddress)) {}

DBusDesktopNotifier::~DBusDesktopNotifier() {
    pending_.reset();
    if (!connectionName_.isEmpty()) {
        bus_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

bool DBusDesktopNotifier::notify(const QString& summary, const QString& body) {
    if (!bus_) {
        if (busAddress_.isEmpty()) {
            bus_ = QDBusConnection::sessionBus();
        } else {
            connectionName_ = QStringLiteral("velkaro-notifications-%1").arg(connectionSerial.fetch_add(1));
            bus_ = QDBusConnection::connectToBus(busAddress_, connectionName_);
        }
    }
    if (!bus_->isConnected()) {
        debugLog("no session bus: the notification \"" + summary.toStdString() + "\" is not shown");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("velkaro"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    const QString icon = iconFile_.isEmpty() ? QString() : QUrl::fromLocalFile(iconFile_).toString();
    call << appName_ << uint(0) << icon << summary << body << QStringList() << hints << kServerDecidesTimeout;
    // Never waited for: a missing or slow service must not hold the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), pending_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [lastId = lastId_, watcher] {
        QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            debugLog("notification not shown: " + reply.error().message().toStdString());
        else
            lastId->store(reply.value());
        watcher->deleteLater();
    });
    return true;
}

} // namespace velkaro
