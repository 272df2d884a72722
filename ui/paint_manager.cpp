// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/paint_manager.h"

#include "ui/control.h"
#include "ui/controls.h"
#include "ui/menu_window.h"
#include "ui/resource_manager.h"
#include "ui/ui_timers.h"
#include "ui/window_base.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>

namespace velkaro::ui {

PaintManager::PaintManager(WindowBase* window) : window_(window) {}

PaintManager::~PaintManager() {
    for (const auto& [key, armed] : timers_)
        UiTimers::instance().kill(key.first, key.second);
}

Control* PaintManager::findControl(const QString& name) const {
    if (!root_ || name.isEmpty()) return nullptr;
    return root_->findSubControl(name);
}

namespace {
void collectOptions(Control* c, const QString& group, std::vector<Option*>& out) {
    if (auto* o = qobject_cast<Option*>(c); o && o->group() == group) out.push_back(o);
    for (Control* child : c->children())
        collectOptions(child, group, out);
}
} // namespace

std::vector<Option*> PaintManager::optionGroup(const QString& group) const {
    std::vector<Option*> out;
    if (root_ && !group.isEmpty()) collectOptions(root_, group, out);
    return out;
}

void PaintManager::addNotifier(NotifyReceiver* receiver) {
    if (receiver && std::find(notifiers_.begin(), notifiers_.end(), receiver) == notifiers_.end())
        notifiers_.push_back(receiver);
}

void PaintManager::removeNotifier(NotifyReceiver* receiver) {
    std::erase(notifiers_, receiver);
}

void PaintManager::sendNotify(Notification& n) {
    if (n.sender && n.virtualWnd.isEmpty()) n.virtualWnd = n.sender->virtualWnd();
    // A handler may add or remove notifiers; deliver to the ones present when it was raised.
    const auto receivers = notifiers_;
    const QPointer<PaintManager> alive(this);
    for (NotifyReceiver* r : receivers) {
        // A handler may also end the window this manager belongs to.
        if (!alive) return;
        if (std::find(notifiers_.begin(), notifiers_.end(), r) != notifiers_.end()) r->Notify(n);
    }
}

void PaintManager::sendNotify(Control* sender, const QString& type, uintptr_t wParam, intptr_t lParam) {
    Notification n{type, sender, {}, wParam, lParam};
    sendNotify(n);
}

bool PaintManager::setTimer(Control* control, int id, int intervalMs) {
    if (!control || intervalMs < 0) return false;
    QPointer<Control> guard(control);
    timers_[{control, id}] = true;
    // Keyed by the control and the id, so two controls may use the same id.
    UiTimers::instance().set(control, id, intervalMs, true, [this, guard, id] {
        if (guard) sendNotify(guard, QStringLiteral("timer"), static_cast<uintptr_t>(id), 0);
    });
    return true;
}

bool PaintManager::killTimer(Control* control, int id) {
    timers_.erase({control, id});
    return UiTimers::instance().kill(control, id);
}

void PaintManager::killTimers(Control* control) {
    std::erase_if(timers_, [control](const auto& e) { return e.first.first == control; });
    UiTimers::instance().killAll(control);
}

void PaintManager::controlGone(Control* control) {
    killTimers(control);
    if (root_ == control) root_ = nullptr;
}

void PaintManager::releaseObject(MenuCommand* record) {
    delete record;
}

void PaintManager::updateNow() {
    if (root_ && root_->widget()) root_->widget()->window()->repaint();
}

namespace {
// Qt ends every event loop of the thread on a quit, and one that arrives while no application loop
// runs makes each later loop, modal runs included, return at once. The application loop ignores
// such a quit anyway (it starts afresh), so it is dropped here instead.
bool loopRunning = false;
} // namespace

int PaintManager::messageLoop() {
    loopRunning = true;
    const int code = QApplication::exec();
    loopRunning = false;
    return code;
}

void PaintManager::shutdown() {
    UiTimers::instance().clear();
    // Widgets of destroyed windows wait for the event loop, which has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResourceManager::instance().clearLayoutCache();
}

void PaintManager::postQuitMessage(int code) {
    QMetaObject::invokeMethod(
        qApp,
        [code] {
            if (loopRunning) QCoreApplication::exit(code);
        },
        Qt::QueuedConnection);
}

} // namespace velkaro::ui
