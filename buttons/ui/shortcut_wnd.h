// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyboard shortcut of the assignment menu: four modifier boxes (Ctrl, Shift, Alt, Win) and a
// key field that takes one key from the real keyboard through the input-hook library while it has
// the focus. Typing never puts text into the field: it only shows the name of the key captured.
//
// The hook is installed when the key field gets the focus and removed when it loses it and when
// the window goes; what the library posts after that is dropped.

#include "buttons/ui/shortcut_capture.h"
#include "keys/active_keyboard_layout.h"
#include "platform/hook_entry_table.h"
#include "ui/window_base.h"
#include "ui/window_post_target.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace velkaro {

namespace ui {
class CheckBox;
class Control;
class Edit;
} // namespace ui

class CShortcutWnd : public ui::WindowBase {
  public:
    // The hook entry table is not owned; null: no key ever arrives.
    explicit CShortcutWnd(const HookEntryTable* hooks = nullptr);
    ~CShortcutWnd() override;

    // Inputs before create, outputs after a close with 1: Ctrl, Shift, Alt, Win (0 or 1) and the
    // key code (0: none).
    std::array<uint8_t, 4> flags{};
    uint8_t keyCode = 0;
    // Where key names come from; null: the process's active layout.
    const KeyboardLayout* keyboardLayout = nullptr;

    // The flags as shortcutModifiers holds them: bit 0 Ctrl, 1 Shift, 2 Alt, 3 Win.
    uint8_t modifiers() const;
    void setModifiers(uint8_t bits);
    // What the window gives "installhook".
    const VelkaroPostTarget* postTarget() const { return post_.target(); }

    QString windowClassName() const override { return QStringLiteral("ShortcutWnd"); }
    QString layoutFile() const override { return QStringLiteral("shortcut.xml"); }
    void initWindow() override;
    void OnClick(ui::Notification& n) override;
    void Notify(ui::Notification& n) override;
    intptr_t HandleCustomMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) override;

    struct Shortcut {
        uint8_t modifiers = 0;
        uint8_t key = 0;
    };
    // Over parent (centred), modal; the shortcut after OK, nothing after cancel or close.
    static std::optional<Shortcut> capture(ui::WindowBase* parent, uint8_t modifiers, uint8_t key,
                                           const HookEntryTable* hooks,
                                           const KeyboardLayout* layout = nullptr);

    // Shift+Tab leaves the key field: the Shift press the hook reported on the way is undone.
    void leaveWithBacktab();

  private:
    const KeyboardLayout& layout() const;
    void showKey();
    struct Captured {
        std::array<uint8_t, 4> flags;
        uint8_t key;
    };
    // What the field held before a Shift press, until another key comes.
    std::optional<Captured> beforeShift_;
    // The key field has the focus and the hook: only then is a reported key the key.
    bool capturing_ = false;

    const HookEntryTable* hooks_;
    ui::Control* ok_ = nullptr;
    ui::Control* cancel_ = nullptr;
    ui::Control* exit_ = nullptr;
    std::array<ui::CheckBox*, 4> checks_{};
    ui::Edit* keyEdit_ = nullptr;
    ShortcutCapture capture_;
    // Last member: it detaches before anything else of the window goes.
    ui::WindowPostTarget post_{*this};
};

} // namespace velkaro
