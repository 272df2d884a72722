// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keyboard_layout.h"

#include <string_view>
#include <utility>

namespace velkaro {

TableKeyboardLayout::TableKeyboardLayout(const EvdevVirtualKeys& virtualKeys, Characters characters)
    : virtualKeys_(virtualKeys), characters_(std::move(characters)) {}

ScanCode TableKeyboardLayout::virtualKeyToScanCode(uint32_t virtualKey) const {
    switch (virtualKey) {
    case 0x10:
        virtualKey = 0xA0;
        break;
    case 0x11:
        virtualKey = 0xA2;
        break;
    case 0x12:
        virtualKey = 0xA4;
        break;
    default:
        break;
    }
    if (virtualKey == 0 || virtualKey > 0xFF) return {};
    // Evdev order puts the main-block key before its keypad twin (Enter before keypad Enter).
    for (uint32_t e = 0; e < virtualKeys_.size(); ++e) {
        if (virtualKeys_[e] != virtualKey) continue;
        const ScanCode scan = scanCodeFromEvdev(e);
        if (scan.code != 0) return scan;
    }
    return {};
}

uint32_t TableKeyboardLayout::scanCodeToVirtualKey(uint16_t scanCode, bool extended) const {
    const uint32_t e = evdevFromScanCode({scanCode, extended});
    return e == 0 ? 0 : virtualKeys_[e];
}

std::u16string TableKeyboardLayout::charactersForScanCode(uint16_t scanCode, bool extended) const {
    const uint32_t e = evdevFromScanCode({scanCode, extended});
    return e == 0 ? std::u16string() : characters_[e];
}

uint8_t TableKeyboardLayout::virtualKeyForXKeyCode(uint32_t xKeyCode) const {
    return velkaro::virtualKeyForXKeyCode(virtualKeys_, xKeyCode);
}

std::shared_ptr<const TableKeyboardLayout> fixedUsKeyboardLayout() {
    static const std::shared_ptr<const TableKeyboardLayout> layout = [] {
        EvdevVirtualKeys keys{};
        for (uint32_t e = 0; e < keys.size(); ++e)
            keys[e] = usVirtualKeyForEvdev(e);
        TableKeyboardLayout::Characters chars;
        // Evdev codes 2 to 53 in order; a space marks the keys that type nothing here.
        constexpr std::u16string_view mainBlock = u"1234567890-=  qwertyuiop[]  asdfghjkl;'` \\zxcvbnm,./";
        for (size_t i = 0; i < mainBlock.size(); ++i) {
            if (mainBlock[i] != u' ') chars[2 + i] = std::u16string(1, mainBlock[i]);
        }
        chars[55] = u"*";
        chars[57] = u" ";
        chars[74] = u"-";
        chars[78] = u"+";
        chars[86] = u"<";
        chars[98] = u"/";
        chars[117] = u"=";
        chars[121] = u".";
        return std::make_shared<const TableKeyboardLayout>(keys, std::move(chars));
    }();
    return layout;
}

SwitchableKeyboardLayout::SwitchableKeyboardLayout(std::shared_ptr<const KeyboardLayout> initial)
    : layout_(initial ? std::move(initial) : fixedUsKeyboardLayout()) {}

void SwitchableKeyboardLayout::set(std::shared_ptr<const KeyboardLayout> layout) {
    if (!layout) return;
    std::lock_guard lock(mutex_);
    layout_ = std::move(layout);
}

std::shared_ptr<const KeyboardLayout> SwitchableKeyboardLayout::current() const {
    std::lock_guard lock(mutex_);
    return layout_;
}

ScanCode SwitchableKeyboardLayout::virtualKeyToScanCode(uint32_t virtualKey) const {
    return current()->virtualKeyToScanCode(virtualKey);
}

uint32_t SwitchableKeyboardLayout::scanCodeToVirtualKey(uint16_t scanCode, bool extended) const {
    return current()->scanCodeToVirtualKey(scanCode, extended);
}

std::u16string SwitchableKeyboardLayout::charactersForScanCode(uint16_t scanCode, bool extended) const {
    return current()->charactersForScanCode(scanCode, extended);
}

} // namespace velkaro
