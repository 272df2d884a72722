// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window in the foreground, as the window manager names it in _NET_ACTIVE_WINDOW on the root
// window, followed on an X connection of its own: the root's property changes arrive as events on
// the connection's socket, so nothing is polled and a quiet desktop costs nothing. A window
// manager that never sets the property leaves the watch unavailable (it becomes available when the
// property appears). Native Wayland windows are invisible to every X client.
//
// Threads: the user-interface thread only.

#include "profiles/app_rules.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace velkaro {

struct OpenWindow {
    uint32_t id = 0;
    WindowIdentity identity;
    std::u16string title;
};

class ActiveWindowWatch : public QObject {
    Q_OBJECT
  public:
    // Connects to $DISPLAY; without an X server the watch stays unavailable.
    ActiveWindowWatch();
    ~ActiveWindowWatch() override;

    bool connected() const { return connection_ != nullptr; }
    // The window manager tells the foreground window.
    bool available() const { return available_; }
    // The applications that have windows now (_NET_CLIENT_LIST), for choosing one in a rule.
    std::vector<OpenWindow> openWindows();
    WindowIdentity identity(uint32_t window);

  Q_SIGNALS:
    void activeWindowChanged(const velkaro::WindowIdentity& window);
    void availableChanged(bool available);

  private:
    void readEvents();
    void readActiveWindow();
    uint32_t atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t activeAtom_ = 0, pidAtom_ = 0, clientListAtom_ = 0, nameAtom_ = 0, utf8Atom_ = 0;
    uint32_t lastActive_ = 0;
    bool available_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace velkaro
