// SPDX-License-Identifier: GPL-3.0-or-later
// Key names and key codes for any code, any virtual key and any layout the X server may describe.

#include "robustness_support.h"

#include "keys/key_code_table.h"
#include "keys/key_names.h"
#include "platform/keyboard_layout.h"
#include "platform/x_virtual_keys.h"
#include "support/map_text_lookup.h"

#include <set>

namespace velkaro::robustness {
namespace {

// What a keymap's keys type: Latin letters and ASCII punctuation often, anything now and then.
EvdevKeysyms hostileKeysyms(Random& random) {
    EvdevKeysyms syms{};
    for (KeyKeysyms& k : syms) {
        auto one = [&]() -> xkb_keysym_t {
            switch (random.between(0, 4)) {
            case 0:
                return xkb_keysym_t(random.between('a', 'z'));
            case 1:
                return xkb_keysym_t(random.between(0x20, 0x7E));
            case 2:
                return XKB_KEY_NoSymbol;
            case 3:
                return xkb_keysym_t(random.between(0xA0, 0x17F));
            default:
                return xkb_keysym_t(random.next());
            }
        };
        // The two levels are drawn independently, so a key may have a shifted symbol without an
        // unshifted one, or the same symbol on both.
        k.unshifted = one();
        k.shifted = one();
    }
    return syms;
}

std::shared_ptr<const TableKeyboardLayout> hostileLayout(Random& random) {
    TableKeyboardLayout::Characters characters;
    for (std::u16string& c : characters) {
        // Zero to three UTF-16 units: a key may type nothing, and raw random units can be lone
        // surrogates such as 0xD800, so the text need not be valid UTF-16.
        c.resize(random.between(0, 3));
        for (char16_t& u : c)
            u = random.chance(50) ? char16_t(random.between(u'a', u'z')) : char16_t(random.next());
    }
    // The random fill below may replace this computed table and give one virtual key to several
    // keys, so the uniqueness test calls virtualKeysForLayout directly rather than this helper.
    EvdevVirtualKeys keys = virtualKeysForLayout(hostileKeysyms(random));
    // Now and then a table nothing computed: any virtual key on any key.
    if (random.chance(30)) random.fill(keys.data(), keys.size());
    return std::make_shared<TableKeyboardLayout>(keys, std::move(characters));
}

TEST(KeyRobustness, LayoutsFromAnyKeymapGiveEachLayoutKeyItsOwnVirtualKey) {
    Random random(0x6e101);
    for (int i = 0; i < 300; ++i) {
        const EvdevVirtualKeys keys = virtualKeysForLayout(hostileKeysyms(random));
        // A new set for each keymap: two layouts may use the same virtual key, two layout keys of
        // one may not.
        std::set<uint8_t> taken;
        for (uint32_t e = 0; e < kEvdevCodeCount; ++e) {
            if (!isLayoutKey(e)) {
                ASSERT_EQ(keys[e], usVirtualKeyForEvdev(e)) << "evdev " << e;
                continue;
            }
            // 0 means the key has no virtual key. Several keys may be in that state, so it must
            // not enter the set.
            if (keys[e] == 0) continue;
            ASSERT_TRUE(taken.insert(keys[e]).second) << "evdev " << e << " shares " << int(keys[e]);
        }
    }
}

TEST(KeyRobustness, EveryVirtualKeyMapsToAKnownKeyCodeOrToNone) {
    Random random(0x6e102);
    std::vector<std::shared_ptr<const KeyboardLayout>> layouts = {fixedUsKeyboardLayout()};
    for (int i = 0; i < 6; ++i)
        layouts.push_back(hostileLayout(random));
    std::vector<uint32_t> virtualKeys;
    // Goes past 0xFF, so values that do not fit a byte, such as 0x141, are looked up as well as
    // their low byte 0x41.
    for (uint32_t vk = 0; vk <= 0x1FF; ++vk)
        virtualKeys.push_back(vk);
    for (int i = 0; i < 200; ++i)
        virtualKeys.push_back(random.next());
    for (const auto& layout : layouts) {
        for (const uint32_t vk : virtualKeys) {
            const UsageLookup found = usageFromVirtualKey(vk, *layout);
            // A miss must be complete: key code 0, and no table entry either, so no layout can
            // hide a key the table knows.
            if (!found.found) {
                ASSERT_EQ(found.keyCode, 0) << vk;
                ASSERT_EQ(KeyCodeTable::findByVirtualKey(vk), nullptr) << vk;
                continue;
            }
            ASSERT_NE(KeyCodeTable::findByKeyCode(found.keyCode), nullptr) << vk;
            (void)keyNameFromVirtualKey(vk, *layout, MapTextLookup());
        }
    }
}

TEST(KeyRobustness, KeysNamedByTheLanguageFileHaveTheSameNameOnAnyLayout) {
    Random random(0x6e103);
    const MapTextLookup texts({{"key_F1", u"Eff eins"}, {"L_Button", u"Links"}, {"key_LCtrl", u"Strg"}});
    const auto us = fixedUsKeyboardLayout();
    for (int i = 0; i < 20; ++i) {
        const auto layout = hostileLayout(random);
        for (unsigned code = 0; code <= 0xFF; ++code) {
            const std::u16string name = keyNameFromUsage(uint8_t(code), *layout, texts);
            // Codes whose name may depend on the layout: 0x04 to 0x39 and 0xE8 to 0xEF. Every
            // other code up to 0xFF must give the same name as on the US layout.
            const bool layoutKey = (code >= 0x04 && code <= 0x39) || (code >= 0xE8 && code <= 0xEF);
            if (!layoutKey) {
                ASSERT_EQ(name, keyNameFromUsage(uint8_t(code), *us, texts)) << std::hex << code;
            }
        }
    }
    // The comparison above would also hold if both layouts gave the same wrong name, so two codes
    // are pinned to their text. 0x3A is the first code after the layout range.
    EXPECT_EQ(keyNameFromUsage(0x3A, *us, texts), u"Eff eins");
    EXPECT_EQ(keyNameFromUsage(0xF1, *us, texts), u"Links");
}

TEST(KeyRobustness, ScanCodesAndKeyCodesOfAnyValueStayInsideTheTables) {
    Random random(0x6e104);
    const auto layout = hostileLayout(random);
    // The counter is wider than the code: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        for (const bool extended : {false, true}) {
            const uint32_t e = evdevFromScanCode({uint16_t(code), extended});
            ASSERT_LT(e, kEvdevCodeCount) << code;
            (void)layout->scanCodeToVirtualKey(uint16_t(code), extended);
            (void)layout->charactersForScanCode(uint16_t(code), extended);
        }
    }
    for (int i = 0; i < 2000; ++i) {
        const uint32_t x = i < 300 ? uint32_t(i) : random.next();
        const uint8_t vk = layout->virtualKeyForXKeyCode(x);
        // X key codes sit kXKeyCodeOffset above the evdev codes. A value below the offset, or one
        // that lands past the last evdev code once it is subtracted, must give 0.
        if (x < kXKeyCodeOffset || x - kXKeyCodeOffset >= kEvdevCodeCount) {
            ASSERT_EQ(vk, 0) << x;
        }
        (void)layout->virtualKeyToScanCode(x);
        if (x >= kEvdevCodeCount) {
            ASSERT_EQ(scanCodeFromEvdev(x).code, 0) << x;
        }
    }
}

} // namespace
} // namespace velkaro::robustness
