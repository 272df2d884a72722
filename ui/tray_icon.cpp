// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tray_icon.h"

#include "ui/resource_manager.h"
#include "ui/status_notifier_item.h"
#include "ui/window_base.h"
#include "ui/window_constants.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace velkaro::ui {

namespace {
// Shows one tray icon by whichever way the desktop offers, a StatusNotifier item or Qt's own tray
// icon, and turns mouse actions on it into messages posted to the window. create stores the
// window, picture and texts before it looks for a tray, so recheck can show the icon later from
// the same state. watch drives recheck from a timer and from changes of the watcher's bus name. At
// most one of icon_ and sni_ is held, and shownKind_ says which. A probe, when set, replaces the
// desktop's answer about availability.
std::function<bool()>& availabilityProbe() {
    static std::function<bool()> probe;
    return probe;
}
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

bool watcherOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kWatcherService);
}
} // namespace

TrayIcon::TrayIcon() = default;

// The timer and bus watch go first, since their handlers use this object; remove then finds no
// timer to stop.
TrayIcon::~TrayIcon() {
    watchTimer_.reset();
    hostWatch_.reset();
    remove();
}

bool TrayIcon::isAvailable() {
    if (availabilityProbe()) return availabilityProbe()();
    return watcherOnBus() || QSystemTrayIcon::isSystemTrayAvailable();
}

TrayIcon::Kind TrayIcon::availableKind() const {
    // With a probe the answer is XEmbed or nothing, so a StatusNotifier item is not chosen even if
    // a watcher runs.
    if (availabilityProbe()) return availabilityProbe()() ? Kind::XEmbed : Kind::None;
    // A StatusNotifier host first: it is the desktop's own tray where both exist.
    if (watcherPresent_ && !watcherRefused_) return Kind::StatusNotifier;
    return QSystemTrayIcon::isSystemTrayAvailable() ? Kind::XEmbed : Kind::None;
}

void TrayIcon::setAvailabilityProbe(std::function<bool()> probe) {
    availabilityProbe() = std::move(probe);
}

bool TrayIcon::create(WindowBase* window, int iconResourceId, const QString& toolTip, uint32_t message) {
    return create(window, ResourceManager::instance().icon(iconResourceId), toolTip, message);
}

bool TrayIcon::create(WindowBase* window, const QIcon& icon, const QString& toolTip, uint32_t message) {
    // A second create replaces the icon, so the old one leaves before its state is overwritten.
    hideIcon();
    toolTip_ = toolTip;
    window_ = window;
    target_ = window ? window->messageTarget() : nullptr;
    image_ = icon;
    message_ = message;
    if (!window) return false;
    // The title keeps the text given here; setToolTip later changes only the tip.
    title_ = toolTip;
    watcherPresent_ = !availabilityProbe() && watcherOnBus();
    watcherRefused_ = false;
    const Kind kind = availableKind();
    if (kind == Kind::None) return false;
    showIcon(kind);
    return isShown();
}

void TrayIcon::showIcon(Kind kind) {
    WindowBase* window = window_;
    const uint32_t message = message_;
    if (kind == Kind::StatusNotifier) {
        // The handlers may outlive the window, so the raw pointer is used only while its token is
        // alive.
        auto post = [window, message, alive = window->aliveToken()](intptr_t mouse) {
            if (!alive.expired()) window->postMessage(message, 0, mouse);
        };
        StatusNotifierItem::Handlers handlers;
        handlers.activate = [post](int, int) { post(WM_LBUTTONUP); };
        handlers.contextMenu = [this, post](int x, int y) {
            // Stored before the message is posted, so the point is there when the window handles
            // WM_RBUTTONUP and calls takeContextPoint.
            contextPoint_ = QPoint(x, y);
            post(WM_RBUTTONUP);
        };
        handlers.secondary = [post](int, int) { post(WM_MBUTTONUP); };
        sni_ = std::make_unique<StatusNotifierItem>(image_, title_, toolTip_, std::move(handlers));
        if (sni_->registerItem()) {
            shownKind_ = Kind::StatusNotifier;
            return;
        }
        sni_.reset();
        // Not asked again (each try waits for its answer) until another watcher takes the name.
        watcherRefused_ = true;
        // A watcher that does not take the item: the XEmbed tray, where there is one.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    }
    shownKind_ = Kind::XEmbed;
    icon_ = std::make_unique<QSystemTrayIcon>(image_);
    icon_->setToolTip(toolTip_);
    // The window's message target is the connection's context, so the connection ends with it.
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
                // An activation with no matching mouse message posts nothing.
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
                         [this](const QString&, const QString&, const QString& newOwner) {
                             // An empty new owner means the name was given up. Any change of owner
                             // also clears the refusal, since another watcher may accept the item.
                             watcherPresent_ = !newOwner.isEmpty();
                             watcherRefused_ = false;
                             // A watcher that restarted knows no item: register again.
                             if (watcherPresent_ && shownKind_ == Kind::StatusNotifier) hideIcon();
                             // Run from the event loop rather than inside the bus signal. The
                             // timer is the context, so destroying it cancels the call.
                             QTimer::singleShot(0, watchTimer_.get(), [this] { recheck(); });
                         });
    }
}

void TrayIcon::recheck() {
    // target_ turns null when the window's message target is destroyed, which keeps a stale
    // window_ from being used.
    if (!window_ || !target_) return;
    const bool wasShown = isShown();
    const Kind kind = availableKind();
    // Nothing to do when the right kind is already visible, or when there is no tray and no icon.
    // An icon of the right kind that is no longer visible is built again.
    if (kind == shownKind_ && (kind == Kind::None || wasShown)) return;
    hideIcon();
    if (kind != Kind::None) showIcon(kind);
    // Moving from XEmbed to a StatusNotifier host leaves the icon shown before and after, so the
    // callback stays silent; only a change of visibility is reported.
    if (changed_ && isShown() != wasShown) changed_(isShown());
}

void TrayIcon::remove() {
    // Gone for good: the watch puts nothing back.
    window_ = nullptr;
    target_ = nullptr;
    if (watchTimer_) watchTimer_->stop();
    hideIcon();
}

// Keeps the picture, texts and window, from which showIcon can rebuild the icon. Destroying sni_
// also takes the item off the bus.
void TrayIcon::hideIcon() {
    if (icon_) icon_->hide();
    icon_.reset();
    sni_.reset();
    shownKind_ = Kind::None;
}

bool TrayIcon::isShown() const {
    return (icon_ && icon_->isVisible()) || (sni_ && sni_->isRegistered());
}

// Reading clears the point, so a later context click that brings none, as with the XEmbed tray,
// does not get an old position.
std::optional<QPoint> TrayIcon::takeContextPoint() {
    std::optional<QPoint> point = contextPoint_;
    contextPoint_.reset();
    return point;
}

void TrayIcon::setToolTip(const QString& tip) {
    // Kept even with no icon shown, for the next showIcon to use.
    toolTip_ = tip;
    if (icon_) icon_->setToolTip(tip);
    if (sni_) sni_->setToolTip(tip);
}

QRect TrayIcon::geometry() const {
    return icon_ ? icon_->geometry() : QRect();
}

QString TrayIcon::toolTip() const {
    return toolTip_;
}

} // namespace velkaro::ui
