// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/ui/button_labels.h"

#include "buttons/button_function_catalog.h"
#include "keys/key_names.h"
#include "texts/utf16.h"
#include "ui/control.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

#include <QFontMetrics>
#include <QVariant>

#include <array>
#include <string>

namespace velkaro {

namespace {

QString fromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString keyText(const TextLookup& texts, std::string_view key) {
    return fromU16(texts.text(key));
}

// The room the button draws its text in (the text rectangle less the 4 px it keeps on each side).
int textRoom(const ui::Control& c) {
    int width = c.widget()->width();
    if (c.isFloat())
        width = c.floatPos().width();
    else if (c.fixedWidth() > 0)
        width = c.fixedWidth();
    const QMargins pad = c.look().textPadding;
    return width - pad.left() - pad.right() - 8;
}

// The layout's tool tip, kept on the control the first time a label replaces it.
constexpr const char* kLayoutTip = "velkaroLayoutToolTip";
constexpr const char* kLayoutTipIsKey = "velkaroLayoutToolTipIsKey";

void showWholeLabelWhenCut(ui::Control& c, const QString& shown) {
    if (!c.property(kLayoutTip).isValid()) {
        c.setProperty(kLayoutTip, c.toolTip());
        c.setProperty(kLayoutTipIsKey, c.toolTipIsKey());
    }
    c.look().elide = true;
    const bool fits = QFontMetrics(c.widget()->font()).horizontalAdvance(shown) <= textRoom(c);
    if (fits)
        c.setToolTip(c.property(kLayoutTip).toString(), c.property(kLayoutTipIsKey).toBool());
    else
        c.setToolTip(shown, false);
    c.widget()->update();
}

} // namespace

QString buttonLabelText(const ButtonAssignment& button, const KeyboardLayout& layout,
                        const TextLookup& texts) {
    if (button.function == kFunctionShortcut) {
        static constexpr std::array<std::string_view, 4> kModifierKeys = {
            "keyboard_ctrl_text", "keyboard_shift_text", "keyboard_alt_text", "keyboard_win_text"};
        QString text;
        for (size_t bit = 0; bit < kModifierKeys.size(); ++bit) {
            if (button.shortcutModifiers & (1u << bit)) text += keyText(texts, kModifierKeys[bit]) + u'+';
        }
        return text + fromU16(keyNameFromUsage(button.shortcutKey, layout, texts));
    }
    if (button.function == kFunctionMacro)
        return keyText(texts, "assign_macro_text") + fromU16(fieldText(button.macroName));
    const std::string_view key = labelKeyForFunction(button.function);
    return key.empty() ? QString() : keyText(texts, key);
}

void labelButton(ui::PaintManager& manager, int buttonIndex, const ProfileRecord& profile,
                 const KeyboardLayout& layout) {
    if (buttonIndex < 0 || buttonIndex >= kButtonCount) return;
    ui::Control* c = manager.findControl(QStringLiteral("ms_2_btn_key_%1").arg(buttonIndex + 1));
    if (c == nullptr || c->widget() == nullptr) return;
    const ButtonAssignment& button = profile.buttons[buttonIndex];
    if (button.function == kFunctionShortcut || button.function == kFunctionMacro) {
        c->setTextIsKey(false);
        c->setText(buttonLabelText(button, layout, ui::ResourceManager::instance().texts()));
    } else {
        c->setTextIsKey(true);
        c->setText(QString::fromLatin1(labelKeyForFunction(button.function)));
    }
    showWholeLabelWhenCut(*c, c->shownText());
}

void labelButtons(ui::PaintManager& manager, const ProfileRecord& profile, const KeyboardLayout& layout) {
    for (int i = 0; i < kButtonCount; ++i)
        labelButton(manager, i, profile, layout);
}

} // namespace velkaro
