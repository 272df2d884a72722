// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tray_icon.h"

#include "ui/resource_manager.h"
#include "ui/window_base.h"
#include "ui/window_constants.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace velkaro::ui {

namespace {
std::function<bool()>& availabilityProbe() {
    static std::function<bool()> probe;
    return probe;
}
} // namespace

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() {
    watchTimer_.reset();
    hostWatch_.reset();
    remove();
}

bool TrayIcon::isAvailable() {
    if (availabilityProbe()) return availabilityProbe()();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setAvailabilityProbe(std::function<bool()> probe) {
    availabilityProbe() = std::move(probe);
}

bool TrayIcon::create(WindowBase* window, int iconResourceId, const QString& toolTip, uint32_t message) {
    return create(window, ResourceManager::instance().icon(iconResourceId), toolTip, message);
}

bool TrayIcon::create(WindowBase* window, const QIcon& icon, const QString& toolTip, uint32_t message) {
    hideIcon();
    toolTip_ = toolTip;
    window_ = window;
    target_ = window ? window->messageTarget() : nullptr;
    image_ = icon;
    message_ = message;
    if (!window || !isAvailable()) return false;
    showIcon();
    return true;
}

void TrayIcon::showIcon() {
    WindowBase* window = window_;
    const uint32_t message = message_;
    icon_ = std::make_unique<QSystemTrayIcon>(image_);
    icon_->setToolTip(toolTip_);
    QObject::connect(
        icon_.get(), &QSystemTrayIcon::activated, window->messageTarget(),
        [window, message, alive = window->aliveToken()](QSystemTrayIcon::ActivationReason reason) {
            if (alive.expired()) return;
            intptr_t mouse = 0;
            switch (reason) {
            case QSystemTrayIcon::Trigger:
                mouse = WM_LBUTTONUP;
                break;
            case QSystemTrayIcon::Context:
                mouse = WM_RBUTTONUP;
                break;
            case QSystemTrayIcon::DoubleClick:
                mouse = WM_LBUTTONDBLCLK;
                break;
            case QSystemTrayIcon::MiddleClick:
                mouse = WM_MBUTTONUP;
                break;
            default:
                return;
            }
            window->postMessage(message, 0, mouse);
        });
    icon_->show();
}

void TrayIcon::watch(std::function<void(bool)> changed, int intervalMs) {
    changed_ = std::move(changed);
    watchTimer_ = std::make_unique<QTimer>();
    QObject::connect(watchTimer_.get(), &QTimer::timeout, [this] { recheck(); });
    watchTimer_->start(intervalMs);
    // A StatusNotifier host says so on the session bus at once; an XEmbed tray is seen by the timer.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        hostWatch_ = std::make_unique<QDBusServiceWatcher>(
            QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
        QObject::connect(hostWatch_.get(), &QDBusServiceWatcher::serviceOwnerChanged,
                         [this] { QTimer::singleShot(0, watchTimer_.get(), [this] { recheck(); }); });
    }
}

void TrayIcon::recheck() {
    if (!window_ || !target_) return;
    const bool available = isAvailable();
    if (available == bool(icon_)) return;
    if (available)
        showIcon();
    else
        hideIcon();
    if (changed_) changed_(isShown());
}

void TrayIcon::remove() {
    // Gone for good: the watch puts nothing back.
    window_ = nullptr;
    target_ = nullptr;
    if (watchTimer_) watchTimer_->stop();
    hideIcon();
}

void TrayIcon::hideIcon() {
    if (icon_) icon_->hide();
    icon_.reset();
}

bool TrayIcon::isShown() const {
    return icon_ && icon_->isVisible();
}

void TrayIcon::setToolTip(const QString& tip) {
    toolTip_ = tip;
    if (icon_) icon_->setToolTip(tip);
}

QRect TrayIcon::geometry() const {
    return icon_ ? icon_->geometry() : QRect();
}

QString TrayIcon::toolTip() const {
    return toolTip_;
}

} // namespace velkaro::ui
