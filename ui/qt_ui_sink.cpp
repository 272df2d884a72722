// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_ui_sink.h"

#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/window_base.h"

namespace velkaro::ui {

// Moves work from the core onto the window's queue: a message is posted as it is, and a batch of
// effects becomes one queued call that later runs apply on each effect in vector order. apply is
// static and gets the window and handler as arguments, so the queued call needs nothing from the
// sink. The window is held by reference and has to outlive the sink's posts.
QtUiSink::QtUiSink(WindowBase& window, std::function<void(const UiEffect&)> handler)
    : window_(window), handler_(std::move(handler)) {}

void QtUiSink::postMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    window_.postMessage(message, wParam, lParam);
}

void QtUiSink::postEffects(std::vector<UiEffect> effects) {
    // Messages and effects travel the same queue of the window, so their order across both holds.
    WindowBase* window = &window_;
    // The call owns the effects and a copy of the handler, so it can run after the sink is gone;
    // the window is a bare pointer and must still exist then.
    window_.postCall([window, effects = std::move(effects), handler = handler_] {
        for (const UiEffect& effect : effects)
            apply(*window, effect, handler);
    });
}

void QtUiSink::apply(WindowBase& window, const UiEffect& e,
                     const std::function<void(const UiEffect&)>& handler) {
    const QString name = QString::fromStdString(e.control);
    switch (e.kind) {
    case UiEffect::Kind::ShowControl:
    case UiEffect::Kind::HideControl:
        // A name that matches nothing is skipped without a report, here and in the other cases
        // that look up a control.
        if (Control* c = window.findControl(name)) c->setVisible(e.kind == UiEffect::Kind::ShowControl);
        break;
    case UiEffect::Kind::SelectOption:
        if (auto* o = window.find<Option>(name)) o->selected(true, false);
        break;
    case UiEffect::Kind::SelectComboItem:
        if (auto* c = window.find<Combo>(name)) c->selectItem(e.value, false);
        break;
    case UiEffect::Kind::SetProgress:
        if (auto* p = window.find<Progress>(name)) p->setValue(e.value);
        break;
    case UiEffect::Kind::SetText:
    case UiEffect::Kind::SetTextKey:
        if (Control* c = window.findControl(name)) {
            // Written for both kinds, so plain text also clears the key flag an earlier SetTextKey
            // left.
            c->setTextIsKey(e.kind == UiEffect::Kind::SetTextKey);
            c->setText(QString::fromStdString(e.text));
        }
        break;
    case UiEffect::Kind::ScrollToEnd:
        // A List is looked for only when no Container has the name.
        if (auto* c = window.find<Container>(name))
            c->scrollToEnd();
        else if (auto* l = window.find<List>(name))
            l->scrollToEnd();
        break;
    case UiEffect::Kind::StartTimer:
        window.setTimer(e.value, e.interval, e.periodic);
        break;
    case UiEffect::Kind::StopTimer:
        window.killTimer(e.value);
        break;
    case UiEffect::Kind::PostMessage:
        window.sendMessage(static_cast<uint32_t>(e.value), e.wParam, e.lParam);
        break;
    case UiEffect::Kind::ApplyLinkPanelRules:
    case UiEffect::Kind::ApplyLightingRule:
    case UiEffect::Kind::RefreshPanels:
        // The handler is empty by default, and calling an empty std::function throws; without one
        // these effects are dropped.
        if (handler) handler(e);
        break;
    }
}

} // namespace velkaro::ui
