// SPDX-License-Identifier: GPL-3.0-or-later
#include "keys/key_names.h"
#include "platform/keyboard_layout.h"
#include "platform/scan_codes.h"
#include "platform/x_virtual_keys.h"

#include "real_layouts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace velkaro;
using velkaro::test::realLayout;

namespace {

// Tests the Windows virtual keys that each keyboard layout gives to physical keys, and the
// numbering schemes for those keys. Keys are addressed by set-1 scan code with an extended flag,
// by evdev code or by X key code, and the tests check that conversions between these agree in both
// directions. The layouts come from realLayout, which compiles each one once and shares it between
// tests. Expected values are either written out as tables or taken from the fixed US layout, which
// is itself compared with the real one.
struct PlacedKey {
    uint16_t scanCode;
    uint32_t virtualKey;
};

// What Windows' own layouts give the keys that differ from the US layout, by set-1 scan code.
const std::map<std::string, std::vector<PlacedKey>>& windowsPlacements() {
    // Letters and digits have their uppercase ASCII code as virtual key. The French row {0x02,
    // 0x31} says that the first key of the digit row is virtual key 1, although it types an
    // ampersand without Shift. A layout's row must not name one virtual key twice, because the
    // test also looks up each scan code from its virtual key.
    static const std::map<std::string, std::vector<PlacedKey>> placements = {
        {"us",
         {{0x10, 'Q'},
          {0x1E, 'A'},
          {0x0C, 0xBD},
          {0x0D, 0xBB},
          {0x1A, 0xDB},
          {0x1B, 0xDD},
          {0x27, 0xBA},
          {0x28, 0xDE},
          {0x29, 0xC0},
          {0x2B, 0xDC},
          {0x33, 0xBC},
          {0x34, 0xBE},
          {0x35, 0xBF},
          {0x56, 0xE2}}},
        {"gb", {{0x28, 0xC0}, {0x29, 0xDF}, {0x2B, 0xDE}, {0x56, 0xDC}, {0x27, 0xBA}, {0x35, 0xBF}}},
        {"de",
         {{0x15, 'Z'},
          {0x2C, 'Y'},
          {0x29, 0xDC},
          {0x0C, 0xDB},
          {0x0D, 0xDD},
          {0x1A, 0xBA},
          {0x1B, 0xBB},
          {0x27, 0xC0},
          {0x28, 0xDE},
          {0x2B, 0xBF},
          {0x33, 0xBC},
          {0x34, 0xBE},
          {0x35, 0xBD},
          {0x56, 0xE2}}},
        {"fr",
         {{0x10, 'A'},
          {0x11, 'Z'},
          {0x1E, 'Q'},
          {0x2C, 'W'},
          {0x27, 'M'},
          {0x32, 0xBC},
          {0x02, 0x31},
          {0x0B, 0x30},
          {0x29, 0xDE},
          {0x0C, 0xDB},
          {0x0D, 0xBB},
          {0x1A, 0xDD},
          {0x1B, 0xBA},
          {0x28, 0xC0},
          {0x2B, 0xDC},
          {0x33, 0xBE},
          {0x34, 0xBF},
          {0x35, 0xDF},
          {0x56, 0xE2}}},
    };
    return placements;
}

TEST(LayoutVirtualKeys, FollowWindowsPlacementsOnRealLayouts) {
    for (const auto& [name, keys] : windowsPlacements()) {
        const KeyboardLayout* layout = realLayout(name);
        ASSERT_NE(layout, nullptr) << name;
        for (const PlacedKey& key : keys) {
            EXPECT_EQ(layout->scanCodeToVirtualKey(key.scanCode, false), key.virtualKey)
                << name << " scan 0x" << std::hex << key.scanCode;
            // The way back must give the same key, so two keys competing for one virtual key show
            // up here even when the forward lookup is right.
            EXPECT_EQ(layout->virtualKeyToScanCode(key.virtualKey), (ScanCode{key.scanCode, false}))
                << name << " vk 0x" << std::hex << key.virtualKey;
        }
    }
}

TEST(LayoutVirtualKeys, KeysOutsideTheLayoutBlockKeepTheirUsVirtualKeys) {
    struct Fixed {
        ScanCode scan;
        uint32_t virtualKey;
    };
    // The extended flag separates keys that share a scan code: 0x4F is keypad 1 (0x61) without it
    // and End (0x23) with it. Both Enter keys share 0x0D, so the way back from that value has to
    // prefer one of them.
    const Fixed fixed[] = {{{0x1D, false}, 0xA2}, {{0x1D, true}, 0xA3},  {{0x2A, false}, 0xA0},
                           {{0x36, false}, 0xA1}, {{0x38, false}, 0xA4}, {{0x38, true}, 0xA5},
                           {{0x1C, false}, 0x0D}, {{0x1C, true}, 0x0D},  {{0x3A, false}, 0x14},
                           {{0x4F, false}, 0x61}, {{0x4F, true}, 0x23},  {{0x35, true}, 0x6F},
                           {{0x37, true}, 0x2C},  {{0x5B, true}, 0x5B},  {{0x5D, true}, 0x5D},
                           {{0x57, false}, 0x7A}, {{0x01, false}, 0x1B}, {{0x39, false}, 0x20}};
    for (const char* name : {"us", "fr", "de", "gb"}) {
        const KeyboardLayout* layout = realLayout(name);
        ASSERT_NE(layout, nullptr) << name;
        for (const Fixed& f : fixed) {
            EXPECT_EQ(layout->scanCodeToVirtualKey(f.scan.code, f.scan.extended), f.virtualKey)
                << name << " scan 0x" << std::hex << f.scan.code << (f.scan.extended ? " extended" : "");
        }
        // The side-less modifiers find the left-hand key; the main Enter comes before keypad Enter.
        EXPECT_EQ(layout->virtualKeyToScanCode(0x10), (ScanCode{0x2A, false})) << name;
        EXPECT_EQ(layout->virtualKeyToScanCode(0x11), (ScanCode{0x1D, false})) << name;
        EXPECT_EQ(layout->virtualKeyToScanCode(0x12), (ScanCode{0x38, false})) << name;
        EXPECT_EQ(layout->virtualKeyToScanCode(0x0D), (ScanCode{0x1C, false})) << name;
        EXPECT_EQ(layout->virtualKeyToScanCode(0xA5), (ScanCode{0x38, true})) << name;
        // Zero and a virtual key that no key carries both give the empty ScanCode, so callers can
        // test for code 0.
        EXPECT_EQ(layout->virtualKeyToScanCode(0), ScanCode{}) << name;
        EXPECT_EQ(layout->virtualKeyToScanCode(0xF1), ScanCode{}) << name;
    }
}

TEST(LayoutVirtualKeys, NoTwoLayoutKeysShareAVirtualKey) {
    for (const char* name :
         {"us", "fr", "de", "gb", "ru", "us(dvorak)", "de(nodeadkeys)", "es", "it", "jp"}) {
        const XkbKeyboardLayout* layout = realLayout(name);
        ASSERT_NE(layout, nullptr) << name;
        // Maps each virtual key to the first evdev code that has it. emplace leaves an existing
        // entry alone, so on a clash the message can name both keys.
        std::map<uint32_t, uint32_t> owner;
        for (uint32_t e = 0; e < kEvdevCodeCount; ++e) {
            const uint8_t vk = layout->virtualKeys()[e];
            // Keys outside the layout block may share a value, as the two Enter keys do with 0x0D,
            // so they are left out of the comparison.
            if (!isLayoutKey(e) || vk == 0) continue;
            const auto [it, inserted] = owner.emplace(vk, e);
            EXPECT_TRUE(inserted) << name << ": evdev " << e << " and " << it->second << " share vk 0x"
                                  << std::hex << int(vk);
        }
        // Every key of the main block has a virtual key, whatever it types.
        for (uint32_t e = 2; e <= 53; ++e) {
            // The range 2 to 53 also spans Enter (28), left Ctrl (29) and left Shift (42), hence
            // the filter.
            if (isLayoutKey(e)) {
                EXPECT_NE(layout->virtualKeys()[e], 0) << name << " evdev " << e;
            }
        }
    }
}

TEST(LayoutVirtualKeys, NonLatinLayoutsKeepTheUsPlaces) {
    const XkbKeyboardLayout* ru = realLayout("ru");
    ASSERT_NE(ru, nullptr);
    for (uint32_t e = 0; e < kEvdevCodeCount; ++e) {
        // Only places with a US virtual key are compared; a zero there makes no demand on the
        // Russian layout.
        if (usVirtualKeyForEvdev(e) != 0) {
            EXPECT_EQ(ru->virtualKeys()[e], usVirtualKeyForEvdev(e)) << "evdev " << e;
        }
    }
    // Characters still come from the layout itself: the place keeps virtual key Q but types a
    // Cyrillic letter.
    EXPECT_EQ(ru->charactersForScanCode(0x10, false), u"й");
}

TEST(LayoutVirtualKeys, DvorakLettersAndPunctuationFollowWhatTheyType) {
    const KeyboardLayout* dvorak = realLayout("us(dvorak)");
    ASSERT_NE(dvorak, nullptr);
    // The lookup goes by place: 0x10 is the US Q place, which types an apostrophe on Dvorak and
    // therefore gets the virtual key 0xDE that US gives to 0x28.
    EXPECT_EQ(dvorak->scanCodeToVirtualKey(0x10, false), 0xDEu); // '
    EXPECT_EQ(dvorak->scanCodeToVirtualKey(0x11, false), 0xBCu); // ,
    EXPECT_EQ(dvorak->scanCodeToVirtualKey(0x13, false), 'P');
    EXPECT_EQ(dvorak->scanCodeToVirtualKey(0x1A, false), 0xBFu); // /
    EXPECT_EQ(dvorak->scanCodeToVirtualKey(0x0C, false), 0xDBu); // [
}

// The fixed US layout stands in when no keymap compiles; it must be the real US layout.
TEST(LayoutVirtualKeys, FixedUsLayoutMatchesTheRealOne) {
    const XkbKeyboardLayout* real = realLayout("us");
    ASSERT_NE(real, nullptr);
    const auto fixed = fixedUsKeyboardLayout();
    EXPECT_EQ(fixed->virtualKeys(), real->virtualKeys());
    for (uint32_t e = 1; e < kEvdevCodeCount; ++e) {
        const ScanCode scan = scanCodeFromEvdev(e);
        // Code 0 means that the evdev code has no scan code, so there is nothing to look
        // characters up by.
        if (scan.code == 0) continue;
        EXPECT_EQ(fixed->charactersForScanCode(scan.code, scan.extended),
                  real->charactersForScanCode(scan.code, scan.extended))
            << "evdev " << e;
    }
}

TEST(LayoutVirtualKeys, OemTableTellsLayoutsApartByTheShiftedCharacter) {
    // The unshifted character alone is not enough. A grave key is 0xC0 with a tilde above it, as
    // on the US layout, but 0xDF with a not sign, as on the British one; the apostrophe pairs
    // below differ in the same way.
    EXPECT_EQ(oemVirtualKeyForKeysyms(XKB_KEY_grave, XKB_KEY_asciitilde), 0xC0);
    EXPECT_EQ(oemVirtualKeyForKeysyms(XKB_KEY_grave, XKB_KEY_notsign), 0xDF);
    EXPECT_EQ(oemVirtualKeyForKeysyms(XKB_KEY_apostrophe, XKB_KEY_quotedbl), 0xDE);
    EXPECT_EQ(oemVirtualKeyForKeysyms(XKB_KEY_apostrophe, XKB_KEY_at), 0xC0);
    EXPECT_EQ(oemVirtualKeyForKeysyms(XKB_KEY_semicolon, XKB_KEY_colon), 0xBA);
    EXPECT_EQ(oemVirtualKeyForKeysyms(XKB_KEY_semicolon, XKB_KEY_period), 0xBE);
    // A pair with no OEM key gives 0, which leaves the caller to choose another virtual key.
    EXPECT_EQ(oemVirtualKeyForKeysyms(XKB_KEY_Cyrillic_zhe, XKB_KEY_Cyrillic_ZHE), 0);
}

TEST(XVirtualKeys, XKeyCodesAreEvdevCodesPlusEight) {
    const XkbKeyboardLayout* fr = realLayout("fr");
    ASSERT_NE(fr, nullptr);
    // X key code 24 minus 8 is evdev 16. The French layout types A there, so the virtual key is A
    // and not the US Q.
    EXPECT_EQ(fr->virtualKeyForXKeyCode(24), 'A'); // evdev 16, the US Q place
    EXPECT_EQ(fr->virtualKeyForXKeyCode(38), 'Q');
    EXPECT_EQ(fr->virtualKeyForXKeyCode(37), 0xA2);
    EXPECT_EQ(fr->virtualKeyForXKeyCode(104), 0x0D); // keypad Enter, so it is stored as Enter
    // Both Enter keys have virtual key 0x0D, so the usage found from it is 0x28, the main Enter.
    // Which of the two was pressed is lost at this step.
    EXPECT_EQ(usageFromVirtualKey(fr->virtualKeyForXKeyCode(104), *fr).keyCode, 0x28);
    EXPECT_EQ(usageFromVirtualKey(fr->virtualKeyForXKeyCode(87), *fr).keyCode, 0x59); // keypad 1
    // Codes below 8 have no evdev counterpart, and subtracting 8 from them in unsigned arithmetic
    // would wrap to a huge index. They must give 0, as must codes past the table.
    EXPECT_EQ(fr->virtualKeyForXKeyCode(0), 0);
    EXPECT_EQ(fr->virtualKeyForXKeyCode(7), 0);
    EXPECT_EQ(fr->virtualKeyForXKeyCode(255), 0);
    EXPECT_EQ(fr->virtualKeyForXKeyCode(100000), 0);
    // Japanese keys stay clear of 0xF0 to 0xF4, which the key table reads as mouse buttons.
    const XkbKeyboardLayout* jp = realLayout("jp");
    ASSERT_NE(jp, nullptr);
    // X key codes run from 8 to 255, so the loop covers the whole range a key event can carry.
    for (uint32_t x = 8; x < 256; ++x) {
        const uint8_t vk = jp->virtualKeyForXKeyCode(x);
        EXPECT_FALSE(vk >= 0xF0 && vk <= 0xF4) << "X key code " << x;
    }
}

TEST(ScanCodes, EvdevAndSetOneCodesMapOneToOne) {
    std::set<std::pair<uint16_t, bool>> seen;
    int keys = 0;
    for (uint32_t e = 0; e < kEvdevCodeCount; ++e) {
        const ScanCode scan = scanCodeFromEvdev(e);
        if (scan.code == 0) continue;
        ++keys;
        // insert reports false for a pair already present, so two evdev codes with one scan code
        // fail here, and the next check proves the way back.
        EXPECT_TRUE(seen.insert({scan.code, scan.extended}).second) << "evdev " << e;
        EXPECT_EQ(evdevFromScanCode(scan), e) << "evdev " << e;
    }
    // Guards against an empty pass: if scanCodeFromEvdev gave 0 for everything, the loop would
    // have checked nothing.
    EXPECT_GT(keys, 100);
    struct Known {
        ScanCode scan;
        uint32_t evdev;
    };
    // Plain codes up to 0x58 keep their number as evdev code (0x56 is 86), but extended ones do
    // not: extended 0x1C is 96, while plain 0x1C is 28.
    for (const Known& k : {Known{{0x01, false}, 1}, Known{{0x1E, false}, 30}, Known{{0x56, false}, 86},
                           Known{{0x58, false}, 88}, Known{{0x1C, true}, 96}, Known{{0x1D, true}, 97},
                           Known{{0x38, true}, 100}, Known{{0x53, true}, 111}, Known{{0x5B, true}, 125},
                           Known{{0x5D, true}, 127}, Known{{0x64, false}, 183}}) {
        EXPECT_EQ(evdevFromScanCode(k.scan), k.evdev) << std::hex << k.scan.code;
    }
    EXPECT_EQ(evdevFromScanCode({0, false}), 0u);
    EXPECT_EQ(evdevFromScanCode({0x54, false}), 0u);
    // The flag is part of the key: 0x1E is a known code only without it.
    EXPECT_EQ(evdevFromScanCode({0x1E, true}), 0u);
    EXPECT_EQ(evdevFromScanCode({0xFFFF, false}), 0u);
    EXPECT_EQ(scanCodeFromEvdev(119), ScanCode{}); // Pause has no make code of its own
    EXPECT_EQ(scanCodeFromEvdev(100000), ScanCode{});
}

} // namespace
