// SPDX-License-Identifier: GPL-3.0-or-later
// The key buttons of the page: their labels, the assignment menu and the macro editor.
#include "page/cms_2_page.h"

#include "buttons/ui/button_assignment.h"
#include "buttons/ui/button_labels.h"
#include "buttons/ui/cms_2_macro.h"
#include "keys/active_keyboard_layout.h"
#include "profiles/button_macro_sync.h"
#include "ui/controls.h"
#include "ui/menu_window.h"
#include "ui/placement.h"
#include "ui/window_base.h"

namespace velkaro {

void CMS_2_Page::relabelButtons() {
    const ProfileRecord p = store_->currentCopy();
    for (int i = 0; i < kKeyButtons; ++i)
        labelButton(i, p);
}

void CMS_2_Page::openKeyMenu(int key) {
    ui::Control* button = c_.keys[size_t(key)];
    if (button == nullptr) return;
    keyMenuIndex_ = key;
    keyMenu_.reset();
    const QRect main = setup_.window->windowRect();
    QPoint at(main.left() + button->right(), main.top() + button->top());
    keyMenu_ = ui::MenuWindow::prepare(setup_.window->manager(), QStringLiteral("MS/MS_2/ms_2_menu.xml"), at);
    if (!keyMenu_) return;
    const int n = keyMenu_->visibleItemCount();
    const int height = n * ui::kMenuRowHeight + 2 * ui::kMenuFrame;
    const QRect screen = ui::WindowBase::screenRect(at);
    if (at.y() + height >= screen.bottom() + 1) {
        at.setY(main.top() + button->top() - height + 25);
        keyMenu_->moveTo(at);
        keyMenu_->fitSize();
    }
    // Where that still passes an edge of the usable screen (a short screen, a large scale, a
    // panel), the menu flips to the button's other side, shifts, and scrolls if taller.
    const QRect anchor = button->pos().translated(main.topLeft());
    keyMenu_->keepInside(ui::availableArea(anchor), anchor);
    keyMenu_->show();
}

void CMS_2_Page::onMenuCommand(const QString& itemName) {
    if (!started_) return;
    if (assignButton(keyMenuIndex_, itemName)) {
        relabelButtons();
        requestApply();
    }
}

void CMS_2_Page::openMacroEditor() {
    if (!started_) return;
    runMacroEditor();
    if (syncButtonMacros(*store_, *macros_)) {
        relabelButtons();
        requestApply();
    }
}

void CMS_2_Page::labelButton(int index, const ProfileRecord& profile) {
    velkaro::labelButton(setup_.window->manager(), index, profile);
}

bool CMS_2_Page::assignButton(int key, const QString& itemName) {
    return assignButtonFunction(*store_, *macros_, key, itemName, setup_.window, setup_.hooks);
}

void CMS_2_Page::runMacroEditor() {
    CMS_2_Macro::run(setup_.window, *macros_, setup_.hooks ? *setup_.hooks : HookEntryTable{},
                     activeKeyboardLayout());
}

} // namespace velkaro
