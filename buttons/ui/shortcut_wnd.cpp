// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/ui/shortcut_wnd.h"

#include "keys/key_names.h"
#include "platform/window_messages.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/window_constants.h"

#include <QEvent>
#include <QLineEdit>

namespace velkaro {

namespace {

QString fromU16(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Keeps the keyboard's own events from the key field: the key comes from the hook, so a typed
// character never becomes text and Tab or Return never act while a key is being captured.
class SwallowKeys : public QObject {
  public:
    explicit SwallowKeys(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
            event->accept();
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

} // namespace

CShortcutWnd::CShortcutWnd(const HookEntryTable* hooks) : hooks_(hooks) {}

CShortcutWnd::~CShortcutWnd() {
    post_.detach();
}

uint8_t CShortcutWnd::modifiers() const {
    uint8_t bits = 0;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) bits |= uint8_t(1u << i);
    return bits;
}

void CShortcutWnd::setModifiers(uint8_t bits) {
    for (size_t i = 0; i < flags.size(); ++i)
        flags[i] = (bits >> i) & 1u;
}

const KeyboardLayout& CShortcutWnd::layout() const {
    return keyboardLayout ? *keyboardLayout : activeKeyboardLayout();
}

void CShortcutWnd::initWindow() {
    ok_ = findControl(QStringLiteral("btn_ok"));
    cancel_ = findControl(QStringLiteral("btn_cancel"));
    exit_ = findControl(QStringLiteral("btn_exit"));
    for (size_t i = 0; i < checks_.size(); ++i) {
        checks_[i] = find<ui::CheckBox>(QStringLiteral("check_flag_%1").arg(i + 1));
        if (checks_[i]) checks_[i]->setCheck(flags[i] != 0);
    }
    keyEdit_ = find<ui::Edit>(QStringLiteral("edit_key"));
    if (keyEdit_) {
        keyEdit_->setReadOnly(true);
        keyEdit_->lineEdit()->installEventFilter(new SwallowKeys(keyEdit_->lineEdit()));
    }
    showKey();
}

void CShortcutWnd::showKey() {
    if (keyEdit_) {
        keyEdit_->setText(
            fromU16(keyNameFromUsage(keyCode, layout(), ui::ResourceManager::instance().texts())));
    }
}

void CShortcutWnd::OnClick(ui::Notification& n) {
    if (n.sender == nullptr) return;
    if (n.sender == ok_) return close(1);
    if (n.sender == cancel_ || n.sender == exit_) close(0);
}

void CShortcutWnd::Notify(ui::Notification& n) {
    if (n.type == QLatin1String("click")) {
        WindowBase::Notify(n);
        return;
    }
    if (n.sender == nullptr) return;
    if (n.type == QLatin1String("checkclick")) {
        for (size_t i = 0; i < checks_.size(); ++i)
            if (n.sender == checks_[i]) flags[i] = checks_[i]->isChecked() ? 1 : 0;
        return;
    }
    if (n.sender != keyEdit_ || hooks_ == nullptr) return;
    if (n.type == QLatin1String("setfocus")) {
        hooks_->installHook(post_.target());
        hooks_->enableHook(true);
    } else if (n.type == QLatin1String("killfocus")) {
        hooks_->removeHook();
        hooks_->enableHook(false);
        capture_.reset();
    }
}

intptr_t CShortcutWnd::HandleCustomMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) {
    handled = false;
    if (msg == WM_HOOK_INPUT) {
        handled = true;
        if (!isCreated()) return 0;
        // Ctrl+C pressed the natural way ends with the release of Ctrl: the key is still C, and
        // Ctrl, held while C went down, ticks its box.
        const ShortcutCapture::Change change =
            capture_.event(usageFromVirtualKey(uint32_t(wParam), layout()).keyCode, lParam != 0);
        for (size_t i = 0; i < flags.size(); ++i) {
            if (!change.tick[i]) continue;
            flags[i] = 1;
            if (checks_[i]) checks_[i]->setCheck(true);
        }
        if (change.keyChanged) {
            keyCode = change.key;
            showKey();
        }
    } else if (msg == ui::WM_DESTROY) {
        if (hooks_) hooks_->removeHook();
    }
    return 0;
}

std::optional<CShortcutWnd::Shortcut> CShortcutWnd::capture(ui::WindowBase* parent, uint8_t modifiers,
                                                            uint8_t key, const HookEntryTable* hooks,
                                                            const KeyboardLayout* layout) {
    CShortcutWnd dialog(hooks);
    dialog.setModifiers(modifiers);
    dialog.keyCode = key;
    dialog.keyboardLayout = layout;
    if (!dialog.create(parent, QString(), ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800,
                       800))
        return std::nullopt;
    dialog.centerWindow();
    if (dialog.showModal() != 1) return std::nullopt;
    return Shortcut{dialog.modifiers(), dialog.keyCode};
}

} // namespace velkaro
