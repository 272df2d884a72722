// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The icon in the desktop's notification area. Mouse actions on it reach the window as the tray
// message (WM_TRAY_NOTIFY by default) with the mouse message in lParam: WM_LBUTTONUP for a click,
// WM_RBUTTONUP for the context click, WM_LBUTTONDBLCLK, WM_MBUTTONUP.
// Where the desktop has no notification area the icon is not created and isShown() stays false;
// the program must then stay reachable through its window.

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;
class QSystemTrayIcon;
class QTimer;

namespace velkaro::ui {

class StatusNotifierItem;
class WindowBase;

class TrayIcon {
  public:
    TrayIcon();
    ~TrayIcon(); // removes the icon
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    static bool isAvailable();
    // Returns whether the icon is shown. Without a notification area the icon is kept in mind, for
    // watch() to show once one appears.
    bool create(WindowBase* window, int iconResourceId, const QString& toolTip, uint32_t message = 1025);
    bool create(WindowBase* window, const QIcon& icon, const QString& toolTip, uint32_t message = 1025);
    void remove();
    // Looks for the notification area for as long as the icon lives (panels start with the
    // desktop, often after the programs started with it, and may restart): one that appears gets
    // the icon, one that goes takes it away; `changed` hears of both, with whether it is shown.
    void watch(std::function<void(bool shown)> changed, int intervalMs = kWatchIntervalMs);
    // What each look of the watch does.
    void recheck();
    static constexpr int kWatchIntervalMs = 2000;
    // Tests: what tells whether a notification area exists (null: Qt's own answer).
    static void setAvailabilityProbe(std::function<bool()> probe);
    bool isShown() const;
    void setToolTip(const QString& tip);
    QString toolTip() const;
    // Where the icon is on the screen, where the tray says so (empty otherwise).
    QRect geometry() const;
    // The point a StatusNotifier host gave with its last context click (native pixels), once.
    std::optional<QPoint> takeContextPoint();
    QSystemTrayIcon* qtIcon() const { return icon_.get(); }

  private:
    enum class Kind { None, StatusNotifier, XEmbed };
    Kind availableKind() const;
    void showIcon(Kind kind);
    void hideIcon();
    std::unique_ptr<QSystemTrayIcon> icon_;   // XEmbed, through Qt
    std::unique_ptr<StatusNotifierItem> sni_; // a StatusNotifier host's
    Kind shownKind_ = Kind::None;
    bool watcherPresent_ = false;
    bool watcherRefused_ = false; // the present watcher did not take the item
    QString title_;               // the program's name, as the host shows it
    std::optional<QPoint> contextPoint_;
    QString toolTip_;
    QPointer<QObject> target_; // the window's message target, alive while the window is
    WindowBase* window_ = nullptr;
    QIcon image_;
    uint32_t message_ = 1025;
    std::function<void(bool)> changed_;
    std::unique_ptr<QTimer> watchTimer_;
    std::unique_ptr<QDBusServiceWatcher> hostWatch_;
};

} // namespace velkaro::ui
