// SPDX-License-Identifier: GPL-3.0-or-later
#include "keys/key_names.h"

#include "keys/key_code_table.h"

#include <array>
#include <string_view>

namespace velkaro {

namespace {

// Translates virtual keys to stored key codes and both kinds of code to display names. Keys with a
// fixed name are looked up in ranges and tables that give a language key, which the TextLookup
// turns into text. The other keys go through the layout: a stored code becomes a scan code, then a
// virtual key, and then either a language key or the characters that place types. keyNameFromUsage
// therefore hands its layout keys to keyNameFromVirtualKey, while usageFromVirtualKey runs the
// opposite way when a key is stored.
struct NamedKey {
    uint32_t code;
    std::string_view languageKey;
};

// Indexed by distance from F1, so the order of the entries matters.
constexpr std::array<std::string_view, 12> kFunctionKeys = {"key_F1", "key_F2",  "key_F3",  "key_F4",
                                                            "key_F5", "key_F6",  "key_F7",  "key_F8",
                                                            "key_F9", "key_F10", "key_F11", "key_F12"};
// Indexed by the digit itself, so 0 comes first, although its key code 0x62 follows that of 9
// (0x61).
constexpr std::array<std::string_view, 10> kNumberPadKeys = {
    "key_Num_0", "key_Num_1", "key_Num_2", "key_Num_3", "key_Num_4",
    "key_Num_5", "key_Num_6", "key_Num_7", "key_Num_8", "key_Num_9"};

// Key codes named by a language key whatever the layout.
constexpr NamedKey kUsageNames[] = {
    {0x46, "key_Print Scr"},
    {0x47, "key_Scroll Lock"},
    {0x48, "key_Pause"},
    {0x49, "key_Insert"},
    {0x4A, "key_Home"},
    {0x4B, "key_Page Up"},
    {0x4C, "key_Delete"},
    {0x4D, "key_End"},
    {0x4E, "key_Page Down"},
    {0x4F, "key_Right"},
    {0x50, "key_Left"},
    {0x51, "key_Down"},
    {0x52, "key_Up"},
    {0x53, "key_Num Lock"},
    {0x54, "key_Num_/"},
    {0x55, "key_Num_*"},
    {0x56, "key_Num_-"},
    {0x57, "key_Num_+"},
    {0x58, "key_Num_Enter"},
    {0x63, "key_Num_."},
    {0x64, "key_\\"},
    {0x65, "key_APP"},
    {0x82, "Sleep"},
    {0x88, "Kana/Roma"},
    {0xDD, "`"},
    {0xE0, "key_LCtrl"},
    {0xE1, "key_LShift"},
    {0xE2, "key_LAlt"},
    {0xE3, "key_LWin"},
    {0xE4, "key_RCtrl"},
    {0xE5, "key_RShift"},
    {0xE6, "key_RAlt"},
    {0xE7, "key_RWin"},
    {0xF1, "L_Button"},
    {0xF2, "R_Button"},
    {0xF3, "M_Button"},
    {0xF4, "Backward_Button"},
    {0xF5, "Forward_Button"},
};

// Virtual keys named by a language key; every other one is named by what it types.
constexpr NamedKey kVirtualKeyNames[] = {
    {0x08, "key_BackSpace"},   {0x09, "key_Tab"},    {0x0D, "key_Enter"},     {0x10, "key_LShift"},
    {0x11, "key_LCtrl"},       {0x12, "key_LAlt"},   {0x13, "key_Pause"},     {0x14, "key_Caplk"},
    {0x1B, "key_Esc"},         {0x20, "key_Space"},  {0x21, "key_Page Up"},   {0x22, "key_Page Down"},
    {0x23, "key_End"},         {0x24, "key_Home"},   {0x25, "key_Left"},      {0x26, "key_Up"},
    {0x27, "key_Right"},       {0x28, "key_Down"},   {0x2A, "key_Print Scr"}, {0x2C, "key_Print Scr"},
    {0x2D, "key_Insert"},      {0x2E, "key_Delete"}, {0x5B, "key_LWin"},      {0x5C, "key_RWin"},
    {0x5D, "key_APP"},         {0x6A, "key_Num_*"},  {0x6B, "key_Num_+"},     {0x6C, "key_Num_Enter"},
    {0x6D, "key_Num_-"},       {0x6E, "key_Num_."},  {0x6F, "key_Num_/"},     {0x90, "key_Num Lock"},
    {0x91, "key_Scroll Lock"}, {0xA0, "key_LShift"}, {0xA1, "key_RShift"},    {0xA2, "key_LCtrl"},
    {0xA3, "key_RCtrl"},       {0xA4, "key_LAlt"},   {0xA5, "key_RAlt"},      {0xF0, "key_Caplk"},
};

// Linear search in which the first match wins; an empty view means the code has no fixed name, and
// callers test for that.
template <size_t N> std::string_view findName(const NamedKey (&names)[N], uint32_t code) {
    for (const NamedKey& n : names) {
        if (n.code == code) return n.languageKey;
    }
    return {};
}

std::string_view usageLanguageKey(uint8_t keyCode) {
    // For example, 0x3B gives index 1, key_F2.
    if (keyCode >= 0x3A && keyCode <= 0x45) return kFunctionKeys[keyCode - 0x3A];
    // The key codes start at digit 1, hence the + 1: 0x59 gives index 1 and 0x61 gives index 9.
    // Zero is handled on its own below.
    if (keyCode >= 0x59 && keyCode <= 0x61) return kNumberPadKeys[keyCode - 0x59 + 1];
    if (keyCode == 0x62) return kNumberPadKeys[0];
    return findName(kUsageNames, keyCode);
}

std::string_view virtualKeyLanguageKey(uint32_t virtualKey) {
    // Virtual keys start at digit 0, so no shift is needed here: 0x65 gives index 5, key_Num_5.
    if (virtualKey >= 0x60 && virtualKey <= 0x69) return kNumberPadKeys[virtualKey - 0x60];
    if (virtualKey >= 0x70 && virtualKey <= 0x7B) return kFunctionKeys[virtualKey - 0x70];
    return findName(kVirtualKeyNames, virtualKey);
}

// The range stops at 0x39, short of the function keys from 0x3A on: those have scan codes in the
// table too, but their names do not depend on the layout. Enter (0x28) and Caps Lock (0x39) are
// inside it and are missing from kUsageNames; they get their names from kVirtualKeyNames after the
// trip through the layout.
bool isLayoutKeyCode(uint8_t keyCode) {
    return (keyCode >= 0x04 && keyCode <= 0x39) || (keyCode >= 0xE8 && keyCode <= 0xEF);
}

} // namespace

// Starts from the table's own code for the virtual key and replaces it with the code of the place
// where the active layout has that key. On a French AZERTY layout virtual key 0x41 (A) starts as
// 0x04, but its scan code is 0x10, the place of Q on a US keyboard, so 0x14 is stored.
UsageLookup usageFromVirtualKey(uint32_t virtualKey, const KeyboardLayout& layout) {
    const KeyCodeRow* row = KeyCodeTable::findByVirtualKey(virtualKey);
    if (row == nullptr) return {};
    UsageLookup result{true, uint8_t(row->keyCode)};
    // Rows outside this range have scan code 0, so there is no place to look up and the table's
    // code is final.
    if (row->keyCode < 0x04 || row->keyCode > 0x45) return result;
    // Store the place of the key, not its letter: the mouse must send the same physical key back.
    const ScanCode scan = layout.virtualKeyToScanCode(virtualKey);
    // The rows hold plain make codes; a key behind the 0xE0 prefix is none of them.
    if (scan.code != 0 && !scan.extended) {
        // When no row has this scan code, the table's code set above stays.
        if (const KeyCodeRow* placed = KeyCodeTable::findByScanCode(scan.code)) {
            result.keyCode = uint8_t(placed->keyCode);
        }
    }
    return result;
}

std::u16string keyNameFromUsage(uint8_t keyCode, const KeyboardLayout& layout, const TextLookup& texts) {
    if (isLayoutKeyCode(keyCode)) {
        const KeyCodeRow* row = KeyCodeTable::findByKeyCode(keyCode);
        // A code without a row goes on as virtual key 0, which has no entry in the fixed names.
        const uint32_t virtualKey =
            row != nullptr ? layout.scanCodeToVirtualKey(uint16_t(row->scanCode), false) : 0;
        return keyNameFromVirtualKey(virtualKey, layout, texts);
    }
    const std::string_view key = usageLanguageKey(keyCode);
    return key.empty() ? std::u16string() : texts.text(key);
}

std::u16string keyNameFromVirtualKey(uint32_t virtualKey, const KeyboardLayout& layout,
                                     const TextLookup& texts) {
    // Fixed names must be tried first: keys such as Tab or Enter would otherwise be named by the
    // control character they type.
    if (const std::string_view key = virtualKeyLanguageKey(virtualKey); !key.empty()) return texts.text(key);
    const ScanCode scan = layout.virtualKeyToScanCode(virtualKey);
    // The layout has no place for this key, so it gets an empty name.
    if (scan.code == 0) return {};
    std::u16string name = layout.charactersForScanCode(scan.code, scan.extended);
    for (char16_t& c : name) {
        // Only a to z are raised, as on printed key caps; a character such as é keeps the form the
        // layout gives.
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    }
    return name;
}

} // namespace velkaro
