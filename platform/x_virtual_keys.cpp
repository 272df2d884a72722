// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x_virtual_keys.h"

#include <bitset>
#include <memory>

namespace velkaro {

namespace {

constexpr std::array<uint8_t, kEvdevCodeCount> makeUsVirtualKeys() {
    std::array<uint8_t, kEvdevCodeCount> vk{};
    vk[1] = 0x1B; // Escape
    for (int i = 0; i < 9; ++i)
        vk[2 + i] = uint8_t(0x31 + i);
    vk[11] = 0x30;
    vk[12] = 0xBD; // minus
    vk[13] = 0xBB; // equals
    vk[14] = 0x08; // Backspace
    vk[15] = 0x09; // Tab
    const char* top = "QWERTYUIOP";
    for (int i = 0; i < 10; ++i)
        vk[16 + i] = uint8_t(top[i]);
    vk[26] = 0xDB; // [
    vk[27] = 0xDD; // ]
    vk[28] = 0x0D; // Enter
    vk[29] = 0xA2; // left Control
    const char* home = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i)
        vk[30 + i] = uint8_t(home[i]);
    vk[39] = 0xBA; // ;
    vk[40] = 0xDE; // '
    vk[41] = 0xC0; // `
    vk[42] = 0xA0; // left Shift
    vk[43] = 0xDC; // backslash
    const char* bottom = "ZXCVBNM";
    for (int i = 0; i < 7; ++i)
        vk[44 + i] = uint8_t(bottom[i]);
    vk[51] = 0xBC; // ,
    vk[52] = 0xBE; // .
    vk[53] = 0xBF; // /
    vk[54] = 0xA1; // right Shift
    vk[55] = 0x6A; // keypad *
    vk[56] = 0xA4; // left Alt
    vk[57] = 0x20; // Space
    vk[58] = 0x14; // Caps Lock
    for (int i = 0; i < 10; ++i)
        vk[59 + i] = uint8_t(0x70 + i); // F1 to F10
    vk[69] = 0x90;                      // Num Lock
    vk[70] = 0x91;                      // Scroll Lock
    vk[71] = 0x67;                      // keypad 7, 8, 9
    vk[72] = 0x68;
    vk[73] = 0x69;
    vk[74] = 0x6D; // keypad -
    vk[75] = 0x64; // keypad 4, 5, 6
    vk[76] = 0x65;
    vk[77] = 0x66;
    vk[78] = 0x6B; // keypad +
    vk[79] = 0x61; // keypad 1, 2, 3
    vk[80] = 0x62;
    vk[81] = 0x63;
    vk[82] = 0x60; // keypad 0
    vk[83] = 0x6E; // keypad .
    vk[86] = 0xE2; // the key between left Shift and Z
    vk[87] = 0x7A; // F11
    vk[88] = 0x7B; // F12
    vk[89] = 0xC1; // Ro / Brazilian slash
    // The Japanese keys get their IME virtual keys, never the 0xF0 to 0xF4 range that Windows
    // sometimes uses for them: the key table reads those as mouse buttons.
    vk[92] = 0x1C;  // Henkan
    vk[93] = 0x15;  // Katakana/Hiragana
    vk[94] = 0x1D;  // Muhenkan
    vk[96] = 0x0D;  // keypad Enter, as Windows reports it
    vk[97] = 0xA3;  // right Control
    vk[98] = 0x6F;  // keypad /
    vk[99] = 0x2C;  // Print Screen
    vk[100] = 0xA5; // right Alt
    vk[102] = 0x24; // Home
    vk[103] = 0x26; // Up
    vk[104] = 0x21; // Page Up
    vk[105] = 0x25; // Left
    vk[106] = 0x27; // Right
    vk[107] = 0x23; // End
    vk[108] = 0x28; // Down
    vk[109] = 0x22; // Page Down
    vk[110] = 0x2D; // Insert
    vk[111] = 0x2E; // Delete
    vk[113] = 0xAD; // mute
    vk[114] = 0xAE; // volume down
    vk[115] = 0xAF; // volume up
    vk[119] = 0x13; // Pause
    vk[125] = 0x5B; // left GUI
    vk[126] = 0x5C; // right GUI
    vk[127] = 0x5D; // Application
    vk[128] = 0xA9; // browser stop
    vk[140] = 0xB7; // calculator
    vk[142] = 0x5F; // sleep
    vk[155] = 0xB4; // mail
    vk[156] = 0xAB; // favourites
    vk[157] = 0xB6; // my computer
    vk[158] = 0xA6; // browser back
    vk[159] = 0xA7; // browser forward
    vk[163] = 0xB0; // next track
    vk[164] = 0xB3; // play/pause
    vk[165] = 0xB1; // previous track
    vk[166] = 0xB2; // stop
    vk[172] = 0xAC; // browser home
    vk[173] = 0xA8; // refresh
    for (int i = 0; i < 12; ++i)
        vk[183 + i] = uint8_t(0x7C + i); // F13 to F24
    vk[217] = 0xAA;                      // browser search
    vk[226] = 0xB5;                      // media select
    return vk;
}

constexpr std::array<uint8_t, kEvdevCodeCount> kUsVirtualKeys = makeUsVirtualKeys();

constexpr bool isDigitRow(uint32_t evdev) {
    return evdev >= 2 && evdev <= 11;
}

struct OemRow {
    xkb_keysym_t unshifted;
    xkb_keysym_t shifted; // NoSymbol: whatever Shift types
    uint8_t virtualKey;
};

// First match wins, so a row naming the shifted character stands before the row without it.
// Where layouts differ on one character, the shifted one tells them apart: the UK ` key (with ¬)
// is 0xDF and its ' key (with @) 0xC0, while the US keys with ~ and " keep 0xC0 and 0xDE.
constexpr OemRow kOemRows[] = {
    {XKB_KEY_grave, XKB_KEY_notsign, 0xDF},         {XKB_KEY_grave, XKB_KEY_NoSymbol, 0xC0},
    {XKB_KEY_dead_grave, XKB_KEY_NoSymbol, 0xC0},   {XKB_KEY_apostrophe, XKB_KEY_at, 0xC0},
    {XKB_KEY_apostrophe, XKB_KEY_NoSymbol, 0xDE},   {XKB_KEY_numbersign, XKB_KEY_asciitilde, 0xDE},
    {XKB_KEY_numbersign, XKB_KEY_apostrophe, 0xBF}, {XKB_KEY_semicolon, XKB_KEY_period, 0xBE},
    {XKB_KEY_semicolon, XKB_KEY_NoSymbol, 0xBA},    {XKB_KEY_dead_circumflex, XKB_KEY_degree, 0xDC},
    {XKB_KEY_asciicircum, XKB_KEY_degree, 0xDC},    {XKB_KEY_dead_circumflex, XKB_KEY_NoSymbol, 0xDD},
    {XKB_KEY_asciicircum, XKB_KEY_NoSymbol, 0xDD},  {XKB_KEY_dead_acute, XKB_KEY_dead_diaeresis, 0xDE},
    {XKB_KEY_dead_acute, XKB_KEY_NoSymbol, 0xDD},   {XKB_KEY_acute, XKB_KEY_NoSymbol, 0xDD},
    {XKB_KEY_minus, XKB_KEY_NoSymbol, 0xBD},        {XKB_KEY_equal, XKB_KEY_NoSymbol, 0xBB},
    {XKB_KEY_plus, XKB_KEY_NoSymbol, 0xBB},         {XKB_KEY_bracketleft, XKB_KEY_NoSymbol, 0xDB},
    {XKB_KEY_bracketright, XKB_KEY_NoSymbol, 0xDD}, {XKB_KEY_backslash, XKB_KEY_NoSymbol, 0xDC},
    {XKB_KEY_comma, XKB_KEY_NoSymbol, 0xBC},        {XKB_KEY_period, XKB_KEY_NoSymbol, 0xBE},
    {XKB_KEY_slash, XKB_KEY_NoSymbol, 0xBF},        {XKB_KEY_less, XKB_KEY_NoSymbol, 0xE2},
    {XKB_KEY_ssharp, XKB_KEY_NoSymbol, 0xDB},       {XKB_KEY_udiaeresis, XKB_KEY_NoSymbol, 0xBA},
    {XKB_KEY_odiaeresis, XKB_KEY_NoSymbol, 0xC0},   {XKB_KEY_adiaeresis, XKB_KEY_NoSymbol, 0xDE},
    {XKB_KEY_parenright, XKB_KEY_NoSymbol, 0xDB},   {XKB_KEY_dollar, XKB_KEY_NoSymbol, 0xBA},
    {XKB_KEY_ugrave, XKB_KEY_NoSymbol, 0xC0},       {XKB_KEY_twosuperior, XKB_KEY_NoSymbol, 0xDE},
    {XKB_KEY_asterisk, XKB_KEY_NoSymbol, 0xDC},     {XKB_KEY_colon, XKB_KEY_NoSymbol, 0xBF},
    {XKB_KEY_exclam, XKB_KEY_NoSymbol, 0xDF},
};

// Free virtual keys for punctuation keys that the table placed on a key already taken.
constexpr uint8_t kOemPool[] = {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB,
                                0xDC, 0xDD, 0xDE, 0xDF, 0xE2, 0xE1, 0xE3, 0xE4};

uint8_t latinLetterVirtualKey(xkb_keysym_t sym) {
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return uint8_t('A' + (sym - XKB_KEY_a));
    if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return uint8_t('A' + (sym - XKB_KEY_A));
    return 0;
}

// Layouts with fewer Latin letters than this (Cyrillic, Greek, ...) keep the US virtual keys.
constexpr size_t kLatinLayoutLetters = 20;

} // namespace

uint8_t usVirtualKeyForEvdev(uint32_t evdevCode) {
    return evdevCode < kUsVirtualKeys.size() ? kUsVirtualKeys[evdevCode] : 0;
}

bool isLayoutKey(uint32_t evdevCode) {
    return (evdevCode >= 2 && evdevCode <= 13) || (evdevCode >= 16 && evdevCode <= 27) ||
           (evdevCode >= 30 && evdevCode <= 41) || (evdevCode >= 43 && evdevCode <= 53) || evdevCode == 86 ||
           evdevCode == 89 || evdevCode == 124;
}

uint8_t oemVirtualKeyForKeysyms(xkb_keysym_t unshifted, xkb_keysym_t shifted) {
    for (const OemRow& row : kOemRows) {
        if (row.unshifted == unshifted && (row.shifted == XKB_KEY_NoSymbol || row.shifted == shifted)) {
            return row.virtualKey;
        }
    }
    return 0;
}

EvdevVirtualKeys virtualKeysForLayout(const EvdevKeysyms& keysyms) {
    EvdevVirtualKeys vk{};
    std::bitset<256> taken;
    std::bitset<kEvdevCodeCount> done;
    auto assign = [&](uint32_t evdev, uint8_t key) {
        if (key == 0 || taken[key] || done[evdev]) return false;
        vk[evdev] = key;
        taken[key] = true;
        done[evdev] = true;
        return true;
    };

    std::bitset<26> letters;
    for (uint32_t e = 0; e < kEvdevCodeCount; ++e) {
        if (!isLayoutKey(e)) {
            vk[e] = kUsVirtualKeys[e];
            done[e] = true;
        } else if (!isDigitRow(e)) {
            if (const uint8_t letter = latinLetterVirtualKey(keysyms[e].unshifted))
                letters[letter - 'A'] = true;
        }
    }
    const bool latin = letters.count() >= kLatinLayoutLetters;

    for (uint32_t e = 2; e <= 11; ++e)
        assign(e, kUsVirtualKeys[e]);
    if (latin) {
        for (uint32_t e = 0; e < kEvdevCodeCount; ++e) {
            if (isLayoutKey(e)) assign(e, latinLetterVirtualKey(keysyms[e].unshifted));
        }
        for (uint32_t e = 0; e < kEvdevCodeCount; ++e) {
            if (isLayoutKey(e)) assign(e, oemVirtualKeyForKeysyms(keysyms[e].unshifted, keysyms[e].shifted));
        }
    }
    for (uint32_t e = 0; e < kEvdevCodeCount; ++e) {
        if (!isLayoutKey(e) || done[e] || assign(e, kUsVirtualKeys[e])) continue;
        if (kUsVirtualKeys[e] == 0) continue; // a key the US keyboard does not have stays without
        for (uint8_t key : kOemPool) {
            if (assign(e, key)) break;
        }
    }
    return vk;
}

EvdevKeysyms keysymsForKeymap(xkb_keymap* keymap, xkb_layout_index_t layout) {
    EvdevKeysyms syms{};
    if (keymap == nullptr) return syms;
    using StatePtr = std::unique_ptr<xkb_state, decltype(&xkb_state_unref)>;
    StatePtr plain(xkb_state_new(keymap), &xkb_state_unref);
    StatePtr shifted(xkb_state_new(keymap), &xkb_state_unref);
    if (!plain || !shifted) return syms;
    const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t shiftMask = shift == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << shift;
    xkb_state_update_mask(plain.get(), 0, 0, 0, 0, 0, layout);
    xkb_state_update_mask(shifted.get(), shiftMask, 0, 0, 0, 0, layout);
    for (uint32_t e = 0; e < kEvdevCodeCount; ++e) {
        const xkb_keycode_t key = e + kXKeyCodeOffset;
        syms[e] = {xkb_state_key_get_one_sym(plain.get(), key),
                   xkb_state_key_get_one_sym(shifted.get(), key)};
    }
    return syms;
}

} // namespace velkaro
