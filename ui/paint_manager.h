// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One per window: its control tree, name lookup, option groups, control timers and the delivery of
// notifications to the window. User-interface thread only.

#include "ui/notification.h"

#include <QObject>
#include <QString>

#include <map>
#include <vector>

namespace velkaro::ui {

class Control;
class Option;
class WindowBase;
struct MenuCommand;

class PaintManager : public QObject {
    Q_OBJECT
  public:
    explicit PaintManager(WindowBase* window);
    ~PaintManager() override;

    WindowBase* window() const { return window_; }
    Control* root() const { return root_; }
    void setRoot(Control* root) { root_ = root; }

    // The first control of that name in the window (depth first); null when there is none.
    Control* findControl(const QString& name) const;
    template <class T> T* find(const QString& name) const { return qobject_cast<T*>(findControl(name)); }
    // Every option of a group in this window.
    std::vector<Option*> optionGroup(const QString& group) const;

    void addNotifier(NotifyReceiver* receiver);
    void removeNotifier(NotifyReceiver* receiver);
    // Fills in the virtual-window name from the sender and hands n to every notifier.
    void sendNotify(Notification& n);
    void sendNotify(Control* sender, const QString& type, uintptr_t wParam = 0, intptr_t lParam = 0);

    // Control timers: the expiry raises "timer" from the control with wParam = id. Arming an armed
    // id restarts it; they repeat until killed.
    bool setTimer(Control* control, int id, int intervalMs);
    bool killTimer(Control* control, int id);
    void killTimers(Control* control);

    // Gives back a record the layer handed to the window (the MenuCommand of WM_MENU_COMMAND).
    void releaseObject(MenuCommand* record);

    // Paints the window now instead of at the next pass of the event loop.
    void updateNow();

    // Called by a control being destroyed.
    void controlGone(Control* control);

    // The process: the message loop until quit, and the quit itself.
    static int messageLoop();
    static void postQuitMessage(int code = 0);
    // After the last window object is gone: deletes what is still waiting for deletion and drops
    // the layouts read.
    static void shutdown();

  private:
    WindowBase* window_;
    Control* root_ = nullptr;
    std::vector<NotifyReceiver*> notifiers_;
    std::map<std::pair<Control*, int>, bool> timers_;
};

} // namespace velkaro::ui
