// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The icon in the desktop's notification area. Mouse actions on it reach the window as the tray
// message (WM_TRAY_NOTIFY by default) with the mouse message in lParam: WM_LBUTTONUP for a click,
// WM_RBUTTONUP for the context click, WM_LBUTTONDBLCLK, WM_MBUTTONUP.
// Where the desktop has no notification area the icon is not created and isShown() stays false;
// the program must then stay reachable through its window.

#include <QIcon>
#include <QString>

#include <cstdint>
#include <memory>

class QSystemTrayIcon;

namespace velkaro::ui {

class WindowBase;

class TrayIcon {
  public:
    TrayIcon();
    ~TrayIcon(); // removes the icon
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    static bool isAvailable();
    // Returns whether the icon is shown.
    bool create(WindowBase* window, int iconResourceId, const QString& toolTip, uint32_t message = 1025);
    bool create(WindowBase* window, const QIcon& icon, const QString& toolTip, uint32_t message = 1025);
    void remove();
    bool isShown() const;
    void setToolTip(const QString& tip);
    QString toolTip() const;
    QSystemTrayIcon* qtIcon() const { return icon_.get(); }

  private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    QString toolTip_;
};

} // namespace velkaro::ui
