// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tray_icon.h"

#include "ui/resource_manager.h"
#include "ui/window_base.h"
#include "ui/window_constants.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace velkaro::ui {

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() {
    remove();
}

bool TrayIcon::isAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::create(WindowBase* window, int iconResourceId, const QString& toolTip, uint32_t message) {
    return create(window, ResourceManager::instance().icon(iconResourceId), toolTip, message);
}

bool TrayIcon::create(WindowBase* window, const QIcon& icon, const QString& toolTip, uint32_t message) {
    remove();
    toolTip_ = toolTip;
    if (!window || !isAvailable()) return false;
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    icon_->setToolTip(toolTip);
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
    return true;
}

void TrayIcon::remove() {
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

QString TrayIcon::toolTip() const {
    return toolTip_;
}

} // namespace velkaro::ui
