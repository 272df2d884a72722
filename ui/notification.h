// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Notifications: what a control tells its window when the user (or code asking for it) changed it.

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

namespace velkaro::ui {

class Control;

struct Notification {
    QString type; // "click", "selectchanged", "itemselect", ...
    Control* sender = nullptr;
    QString virtualWnd;   // name of the virtual window the sender sits under, empty when none
    uintptr_t wParam = 0; // itemselect: the new row or item; timer: the id
    intptr_t lParam = 0;  // itemselect: the row selected before
};

// Receives every notification of a window (the window's Notify).
class NotifyReceiver {
  public:
    virtual ~NotifyReceiver() = default;
    virtual void Notify(Notification& n) = 0;
};

// A message map (type name to handler, any sender) and named virtual windows: a notification that
// carries a virtual-window name goes to the map of the pump registered under that name, and only
// there.
class NotifyPump {
  public:
    using Handler = std::function<void(Notification&)>;
    virtual ~NotifyPump() = default;

    void setMessageHandler(const QString& type, Handler handler) { map_[type] = std::move(handler); }
    void clearMessageHandlers() { map_.clear(); }

    bool addVirtualWnd(const QString& name, NotifyPump* pump) {
        if (name.isEmpty() || pump == nullptr || virtualWnds_.count(name)) return false;
        virtualWnds_[name] = pump;
        return true;
    }
    bool removeVirtualWnd(const QString& name) { return virtualWnds_.erase(name) != 0; }
    NotifyPump* virtualWnd(const QString& name) const {
        const auto it = virtualWnds_.find(name);
        return it == virtualWnds_.end() ? nullptr : it->second;
    }

    // Routes n: to the named virtual window's map when n carries a registered name, else to this
    // pump's own map. Returns whether a handler ran.
    bool notifyPump(Notification& n) {
        if (!n.virtualWnd.isEmpty()) {
            if (NotifyPump* target = virtualWnd(n.virtualWnd)) return target->dispatch(n);
            return false;
        }
        return dispatch(n);
    }

  protected:
    bool dispatch(Notification& n) {
        const auto it = map_.find(n.type);
        if (it == map_.end() || !it->second) return false;
        it->second(n);
        return true;
    }

  private:
    std::map<QString, Handler> map_;
    std::map<QString, NotifyPump*> virtualWnds_;
};

// The name the page controller and the dialogs derive from.
using CNotifyPump = NotifyPump;

} // namespace velkaro::ui
