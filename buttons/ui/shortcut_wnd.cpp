// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/ui/shortcut_wnd.h"

#include "keys/key_names.h"
#include "platform/window_messages.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/window_constants.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace velkaro {

namespace {

// Runs the modal dialog that edits one shortcut. capture() puts the starting flags and key into
// the window, shows it, and reads them back after OK. While the key field has the focus, hook
// reports reach HandleCustomMessage, pass through ShortcutCapture, and the change it returns goes
// into flags, keyCode and the controls. Clicks on the boxes reach flags through Notify instead.
// The keyboard's own Qt events are swallowed at the field, except Tab and Shift+Tab, and the
// latter puts back what beforeShift_ saved.
QString fromU16(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// The cast holds for key events only, so the filter asks this just for presses, releases and
// shortcut overrides. Qt reports Shift+Tab as Key_Backtab, hence the second test.
bool movesFocus(QEvent* event) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// Keeps the keyboard's own events from the key field: the key comes from the hook, so a typed
// character never becomes text and Return or Escape never act while a key is being captured.
// Tab and Shift+Tab still move on, as everywhere.
class SwallowKeys : public QObject {
  public:
    SwallowKeys(QObject* parent, CShortcutWnd* dialog) : QObject(parent), dialog_(dialog) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            if (movesFocus(event)) {
                // Only the press restores the old shortcut, before the event goes on to move the
                // focus; the override and release events of the same stroke just pass through.
                if (event->type() == QEvent::KeyPress &&
                    static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backtab)
                    dialog_->leaveWithBacktab();
                return QObject::eventFilter(watched, event);
            }
            // An accepted ShortcutOverride tells Qt that the field wants the key, so no shortcut
            // of the window fires on it; returning true keeps the event from the line edit.
            event->accept();
            return true;
        // An input method can deliver composed text without key events, so it is dropped as well.
        case QEvent::InputMethod:
            event->accept();
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

  private:
    CShortcutWnd* dialog_;
};

bool isShiftKey(uintptr_t virtualKey) {
    return virtualKey == 0x10 || virtualKey == 0xA0 || virtualKey == 0xA1;
}

constexpr uintptr_t kVirtualKeyTab = 0x09;

} // namespace

CShortcutWnd::CShortcutWnd(const HookEntryTable* hooks) : hooks_(hooks) {}

CShortcutWnd::~CShortcutWnd() {
    post_.detach();
}

// Ctrl and Alt, flags {1, 0, 1, 0}, give 1 + 4 = 5.
uint8_t CShortcutWnd::modifiers() const {
    uint8_t bits = 0;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) bits |= uint8_t(1u << i);
    return bits;
}

// Bits 4 to 7 are ignored and each flag becomes 0 or 1: 0x0A sets Shift and Win and clears the
// other two.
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
        // The layout counts its boxes from 1, so flags[0], Ctrl, belongs to check_flag_1. A box
        // that is not found stays null, which each later use tests.
        checks_[i] = find<ui::CheckBox>(QStringLiteral("check_flag_%1").arg(i + 1));
        if (checks_[i]) checks_[i]->setCheck(flags[i] != 0);
    }
    keyEdit_ = find<ui::Edit>(QStringLiteral("edit_key"));
    if (keyEdit_) {
        keyEdit_->setReadOnly(true);
        // The line edit is the filter's QObject parent and deletes it, so nothing here has to.
        keyEdit_->lineEdit()->installEventFilter(new SwallowKeys(keyEdit_->lineEdit(), this));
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
    // Without this test a null sender would equal a button pointer that is still null, and the
    // window would close.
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
        // Set before the hook goes in, so that its first report is not dropped as a leftover. A
        // Shift saved during an earlier stay in the field must not be undone in this one.
        capturing_ = true;
        beforeShift_.reset();
        hooks_->installHook(post_.target());
        hooks_->enableHook(true);
    } else if (n.type == QLatin1String("killfocus")) {
        capturing_ = false;
        hooks_->removeHook();
        hooks_->enableHook(false);
        // Releases are no longer reported from here on. Without the reset, a Ctrl held while
        // leaving would still count as held and tick its box at the next capture.
        capture_.reset();
    }
}

intptr_t CShortcutWnd::HandleCustomMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) {
    handled = false;
    if (msg == WM_HOOK_INPUT) {
        handled = true;
        if (!isCreated()) return 0;
        // Reports still queued when the field let the hook go belong to nothing; Tab leaves the
        // field and is never the key.
        if (!capturing_ || wParam == kVirtualKeyTab) return 0;
        // Only the first Shift press saves, so a repeat or a second press does not replace the
        // saved state. If the field shows A, pressing and releasing Shift makes Shift the key, and
        // a following Shift+Tab still brings A back.
        if (!isShiftKey(wParam))
            beforeShift_.reset();
        else if (lParam == 0 && !beforeShift_)
            beforeShift_ = Captured{flags, keyCode};
        // Ctrl+C pressed the natural way ends with the release of Ctrl: the key is still C, and
        // Ctrl, held while C went down, ticks its box.
        const ShortcutCapture::Change change =
            capture_.event(usageFromVirtualKey(uint32_t(wParam), layout()).keyCode, lParam != 0);
        // Ticks are only added: a modifier that is not held leaves its box alone, so a box ticked
        // by hand survives the capture.
        for (size_t i = 0; i < flags.size(); ++i) {
            if (!change.tick[i]) continue;
            flags[i] = 1;
            if (checks_[i]) checks_[i]->setCheck(true);
        }
        if (change.keyChanged) {
            // A pressed key without a row arrives as 0 and is taken too, which leaves the shortcut
            // without a key.
            keyCode = change.key;
            showKey();
        }
    } else if (msg == ui::WM_DESTROY) {
        // Covers a window that goes while the key field still has the focus. handled stays false,
        // so the message is not claimed here.
        if (hooks_) hooks_->removeHook();
    }
    return 0;
}

void CShortcutWnd::leaveWithBacktab() {
    // Nothing is saved when no Shift press was reported or another key came after it; the captured
    // shortcut then stands.
    if (!beforeShift_) return;
    flags = beforeShift_->flags;
    keyCode = beforeShift_->key;
    beforeShift_.reset();
    for (size_t i = 0; i < checks_.size(); ++i)
        if (checks_[i]) checks_[i]->setCheck(flags[i] != 0);
    showKey();
}

// An empty result means either that the user backed out or that the window could not be created;
// the caller cannot tell which.
std::optional<CShortcutWnd::Shortcut> CShortcutWnd::capture(ui::WindowBase* parent, uint8_t modifiers,
                                                            uint8_t key, const HookEntryTable* hooks,
                                                            const KeyboardLayout* layout) {
    CShortcutWnd dialog(hooks);
    // These must be set before create, because initWindow fills the boxes and the key field from
    // them.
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
