// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Notifications on the desktop, outside the program's windows: what the main window tells the user
// while it may be hidden in the tray (the low battery).

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace velkaro {

class DesktopNotifier {
  public:
    virtual ~DesktopNotifier() = default;
    // Hands one notification to the desktop without waiting for it; false when there is nowhere
    // to hand it. Nothing fails without a notification service.
    virtual bool notify(const QString& summary, const QString& body) = 0;
};

// org.freedesktop.Notifications over D-Bus: the session bus, or the bus at `busAddress` (tests).
// The bus is reached only when the first notification is due.
class DBusDesktopNotifier final : public DesktopNotifier {
  public:
    // iconFile: the program's icon as a file; empty: no icon.
    explicit DBusDesktopNotifier(QString appName, QString iconFile = {}, QString busAddress = {});
    ~DBusDesktopNotifier() override;
    DBusDesktopNotifier(const DBusDesktopNotifier&) = delete;
    DBusDesktopNotifier& operator=(const DBusDesktopNotifier&) = delete;
    bool notify(const QString& summary, const QString& body) override;
    // The id the service gave the last notification, 0 until one answered.
    uint lastId() const { return lastId_->load(); }

  private:
    QString appName_;
    QString iconFile_;
    QString busAddress_;
    QString connectionName_;
    std::optional<QDBusConnection> bus_;
    // Parent of the watchers of replies still on their way, which go with this object.
    std::unique_ptr<QObject> pending_ = std::make_unique<QObject>();
    // Shared with the replies still on their way, which may come after this object has gone.
    std::shared_ptr<std::atomic<uint>> lastId_ = std::make_shared<std::atomic<uint>>(0);
};

} // namespace velkaro
