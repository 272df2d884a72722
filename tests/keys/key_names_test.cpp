// SPDX-License-Identifier: GPL-3.0-or-later
#include "keys/key_code_table.h"
#include "keys/key_names.h"

#include "real_layouts.h"
#include "support/map_text_lookup.h"

#include <gtest/gtest.h>

using namespace velkaro;
using velkaro::test::realLayout;

namespace {

// Texts unlike their keys, so a name taken from the language file shows as such.
MapTextLookup languageFile() {
    // Deliberately incomplete. The cases below expect a key without an entry to come back as
    // itself, so 0x2C on "us" is named "key_Space", while 0x28 gets the text "Entrée".
    return MapTextLookup({
        {"key_Enter", u"Entrée"},
        {"key_Caplk", u"Verr. maj."},
        {"key_Print Scr", u"Impr. écran"},
        {"key_Num_.", u"Pavé ."},
        {"key_LCtrl", u"Ctrl G"},
        {"key_F5", u"F5!"},
        {"L_Button", u"Bouton gauche"},
        {"Forward_Button", u"Avant"},
    });
}

// `layout` is the short name handed to `realLayout`, and an empty `name` means that the key code
// must get no name.
struct UsageName {
    const char* layout;
    uint8_t keyCode;
    std::u16string name;
};

// Holds no state; it only ties the parameter type to a suite name for the cases below.
class KeyNameFromUsage : public testing::TestWithParam<UsageName> {};

TEST_P(KeyNameFromUsage, NamesThePlaceByWhatItTypesInTheLayout) {
    const UsageName& c = GetParam();
    const KeyboardLayout* layout = realLayout(c.layout);
    ASSERT_NE(layout, nullptr) << c.layout;
    // The key code is cast to `int` for the message because a `uint8_t` would be printed as a
    // character.
    EXPECT_EQ(keyNameFromUsage(c.keyCode, *layout, languageFile()), c.name)
        << c.layout << " key code 0x" << std::hex << int(c.keyCode);
}

// A name can come from the language file or from what the layout types at that place. Key code
// 0x04 is "A" on "us" but "Q" on "fr", while 0x28 is "Entrée" on both. 0x82 gives the plain text
// "Sleep", and 0xF4 shows its lookup key "Backward_Button" because the texts above have no entry
// for it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyNameFromUsage,
    testing::Values(
        UsageName{"us", 0x04, u"A"}, UsageName{"us", 0x1E, u"1"}, UsageName{"us", 0x2D, u"-"},
        UsageName{"us", 0x28, u"Entrée"}, UsageName{"us", 0x39, u"Verr. maj."}, UsageName{"us", 0x35, u"`"},
        UsageName{"us", 0x2C, u"key_Space"}, UsageName{"us", 0x2A, u"key_BackSpace"},
        UsageName{"us", 0x29, u"key_Esc"}, UsageName{"us", 0x3E, u"F5!"}, UsageName{"us", 0x63, u"Pavé ."},
        UsageName{"us", 0x62, u"key_Num_0"}, UsageName{"us", 0x59, u"key_Num_1"},
        UsageName{"us", 0x61, u"key_Num_9"}, UsageName{"us", 0x64, u"key_\\"}, UsageName{"us", 0xDD, u"`"},
        UsageName{"us", 0x82, u"Sleep"}, UsageName{"us", 0xE0, u"Ctrl G"}, UsageName{"us", 0xE7, u"key_RWin"},
        UsageName{"us", 0xF1, u"Bouton gauche"}, UsageName{"us", 0xF5, u"Avant"},
        UsageName{"us", 0xF4, u"Backward_Button"},
        // No name at all, and no lookup that could give the key's own text.
        UsageName{"us", 0x00, u""}, UsageName{"us", 0x03, u""}, UsageName{"us", 0x32, u""},
        UsageName{"us", 0x66, u""}, UsageName{"us", 0x69, u""}, UsageName{"us", 0xE8, u""},
        UsageName{"us", 0xEF, u""}, UsageName{"us", 0xF0, u""}, UsageName{"us", 0xF6, u""},
        UsageName{"us", 0xFF, u""},
        // AZERTY: the US A place types q, the US Q place a, the 1 place &.
        UsageName{"fr", 0x04, u"Q"}, UsageName{"fr", 0x14, u"A"}, UsageName{"fr", 0x1E, u"&"},
        UsageName{"fr", 0x1F, u"é"}, UsageName{"fr", 0x33, u"M"}, UsageName{"fr", 0x10, u","},
        UsageName{"fr", 0x38, u"!"}, UsageName{"fr", 0x35, u"²"}, UsageName{"fr", 0x28, u"Entrée"},
        // A dead key is named by its accent rather than left blank.
        UsageName{"fr", 0x2F, u"^"}, UsageName{"de", 0x35, u"^"}, UsageName{"de", 0x2E, u"´"},
        UsageName{"de", 0x1C, u"Z"}, UsageName{"de", 0x1D, u"Y"}, UsageName{"de", 0x2D, u"ß"},
        UsageName{"de", 0x2F, u"ü"}, UsageName{"de", 0x38, u"-"}, UsageName{"de", 0x39, u"Verr. maj."},
        UsageName{"gb", 0x35, u"`"}, UsageName{"gb", 0x31, u"#"}, UsageName{"gb", 0x34, u"'"},
        UsageName{"gb", 0x04, u"A"}));

// When `found` is false, `keyCode` is 0, and the test checks that as well: a failed lookup must
// not leave a stray code behind.
struct VirtualKeyCase {
    const char* layout;
    uint32_t virtualKey;
    bool found;
    uint8_t keyCode;
};

class UsageFromVirtualKey : public testing::TestWithParam<VirtualKeyCase> {};

// This is the reverse of naming: from the virtual key a layout reports to the key code of the
// physical place. Both fields of the result are compared, so a right code with a wrong `found`
// still fails.
TEST_P(UsageFromVirtualKey, StoresThePlaceOfTheKey) {
    const VirtualKeyCase& c = GetParam();
    const KeyboardLayout* layout = realLayout(c.layout);
    ASSERT_NE(layout, nullptr) << c.layout;
    const UsageLookup got = usageFromVirtualKey(c.virtualKey, *layout);
    EXPECT_EQ(got.found, c.found) << c.layout << " vk 0x" << std::hex << c.virtualKey;
    EXPECT_EQ(int(got.keyCode), int(c.keyCode)) << c.layout << " vk 0x" << std::hex << c.virtualKey;
}

// On "fr" virtual key 0x41 must store 0x14, the place that is Q on a US keyboard; the naming cases
// turn 0x14 on "fr" back into "A". Values above 0xFF must not be cut down to a byte: 0x141 would
// then turn into 0x41 and be found.
INSTANTIATE_TEST_SUITE_P(
    Layouts, UsageFromVirtualKey,
    testing::Values(VirtualKeyCase{"us", 0x41, true, 0x04}, VirtualKeyCase{"fr", 0x41, true, 0x14},
                    VirtualKeyCase{"fr", 0x51, true, 0x04}, VirtualKeyCase{"fr", 0x4D, true, 0x33},
                    VirtualKeyCase{"de", 0x5A, true, 0x1C}, VirtualKeyCase{"de", 0x59, true, 0x1D},
                    // Digits by place whatever they type; Enter, Caps Lock and F keys stay put.
                    VirtualKeyCase{"fr", 0x31, true, 0x1E}, VirtualKeyCase{"fr", 0x30, true, 0x27},
                    VirtualKeyCase{"fr", 0x0D, true, 0x28}, VirtualKeyCase{"de", 0x14, true, 0x39},
                    VirtualKeyCase{"gb", 0x74, true, 0x3E},
                    // Modifiers, keypad and mouse-button virtual keys need no layout.
                    VirtualKeyCase{"us", 0xA2, true, 0xE0}, VirtualKeyCase{"fr", 0xA2, true, 0xE0},
                    VirtualKeyCase{"de", 0xA2, true, 0xE0}, VirtualKeyCase{"gb", 0xA2, true, 0xE0},
                    VirtualKeyCase{"us", 0x6C, true, 0x58}, VirtualKeyCase{"us", 0x6E, true, 0x63},
                    VirtualKeyCase{"fr", 0xF1, true, 0xF1}, VirtualKeyCase{"fr", 0xF2, true, 0xF2},
                    VirtualKeyCase{"fr", 0xF3, true, 0xF3}, VirtualKeyCase{"fr", 0xF4, true, 0xF4},
                    VirtualKeyCase{"us", 0xF0, true, 0xF0}, VirtualKeyCase{"us", 0xF7, true, 0xF7},
                    VirtualKeyCase{"us", 0xF8, true, 0xF8},
                    // Without a row: not found, key code 0.
                    VirtualKeyCase{"us", 0x10, false, 0}, VirtualKeyCase{"fr", 0x11, false, 0},
                    VirtualKeyCase{"de", 0x12, false, 0}, VirtualKeyCase{"us", 0x00, false, 0},
                    VirtualKeyCase{"us", 0xF5, false, 0}, VirtualKeyCase{"us", 0x100, false, 0},
                    VirtualKeyCase{"us", 0x141, false, 0},
                    // 0xDF: no key has it on US, so it stays the slash code; on UK it is the key left of 1.
                    VirtualKeyCase{"us", 0xDF, true, 0x38}, VirtualKeyCase{"gb", 0xDF, true, 0x35},
                    VirtualKeyCase{"fr", 0xDF, true, 0x38}, VirtualKeyCase{"gb", 0xC0, true, 0x34},
                    VirtualKeyCase{"gb", 0xDE, true, 0x31}, VirtualKeyCase{"de", 0xBA, true, 0x2F},
                    VirtualKeyCase{"de", 0xC0, true, 0x33}, VirtualKeyCase{"de", 0xBF, true, 0x31},
                    VirtualKeyCase{"fr", 0xBE, true, 0x36}, VirtualKeyCase{"fr", 0xBC, true, 0x10}));

TEST(UsageFromVirtualKey, EveryKeyOfALayoutStoresItsOwnPlace) {
    // Whatever a layout puts on the letter, digit and punctuation places, recording a key there
    // and naming the stored code must give back what that key types.
    const MapTextLookup texts;
    // Each layout is taken through the full circle: place to scan code, scan code to virtual key,
    // and virtual key back to the same place.
    for (const char* name : {"us", "fr", "de", "gb"}) {
        const KeyboardLayout* layout = realLayout(name);
        ASSERT_NE(layout, nullptr) << name;
        for (uint8_t code = 0x04; code <= 0x38; ++code) {
            if (code >= 0x28 && code <= 0x2C) continue; // named by language keys
            const KeyCodeRow* row = KeyCodeTable::findByKeyCode(code);
            // Within this range 0x32 has no row and is left out here.
            if (row == nullptr) continue;
            const uint32_t vk = layout->scanCodeToVirtualKey(uint16_t(row->scanCode), false);
            // A zero would mean that the layout has no virtual key at this place, and the lookup
            // below would have nothing to look for.
            ASSERT_NE(vk, 0u) << name << " key code 0x" << std::hex << int(code);
            // Fails if two places in a layout share a virtual key or if the lookup ignores the
            // layout: on "gb", place 0x35 gives 0xDF, which must lead back to 0x35 and not to the
            // slash code 0x38.
            EXPECT_EQ(usageFromVirtualKey(vk, *layout).keyCode, code) << name << " vk 0x" << std::hex << vk;
            EXPECT_FALSE(keyNameFromUsage(code, *layout, texts).empty())
                << name << " 0x" << std::hex << int(code);
        }
    }
}

// `virtualKey` is wider than a byte so that cases can go past 0xFF.
struct VirtualKeyName {
    const char* layout;
    uint32_t virtualKey;
    std::u16string name;
};

// A suite of its own because virtual keys and key codes are separate number ranges: 0xF1 is the
// left button as a key code, but has no name as a virtual key.
class KeyNameFromVirtualKey : public testing::TestWithParam<VirtualKeyName> {};

// Uses the same language texts as the key code cases, so the two ways of naming can be compared
// case by case.
TEST_P(KeyNameFromVirtualKey, FixedNamesOrWhatTheKeyTypes) {
    const VirtualKeyName& c = GetParam();
    const KeyboardLayout* layout = realLayout(c.layout);
    ASSERT_NE(layout, nullptr) << c.layout;
    EXPECT_EQ(keyNameFromVirtualKey(c.virtualKey, *layout, languageFile()), c.name)
        << c.layout << " vk 0x" << std::hex << c.virtualKey;
}

// Several virtual keys may share one name: 0x2A and 0x2C are both "Impr. écran", and the generic
// 0x11 is named like the left Ctrl key 0xA2. Having a name doesn't imply having a place: 0x10 is
// "key_LShift" here, yet finds no key code above. The opposite holds for 0xDF on "us", which
// stores 0x38 but has an empty name. 0xBA shows the layout at work, with ";" on "us" and "$" on
// "fr".
INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyNameFromVirtualKey,
    testing::Values(VirtualKeyName{"us", 0x2A, u"Impr. écran"}, VirtualKeyName{"us", 0x2C, u"Impr. écran"},
                    VirtualKeyName{"us", 0x6E, u"Pavé ."}, VirtualKeyName{"us", 0x10, u"key_LShift"},
                    VirtualKeyName{"us", 0x11, u"Ctrl G"}, VirtualKeyName{"us", 0xA2, u"Ctrl G"},
                    VirtualKeyName{"us", 0xF0, u"Verr. maj."}, VirtualKeyName{"us", 0x60, u"key_Num_0"},
                    VirtualKeyName{"us", 0x69, u"key_Num_9"}, VirtualKeyName{"us", 0x7B, u"key_F12"},
                    VirtualKeyName{"us", 0x41, u"A"}, VirtualKeyName{"us", 0xBA, u";"},
                    VirtualKeyName{"fr", 0xBA, u"$"}, VirtualKeyName{"fr", 0x31, u"&"},
                    VirtualKeyName{"de", 0xC0, u"ö"}, VirtualKeyName{"gb", 0xDF, u"`"},
                    VirtualKeyName{"us", 0x00, u""}, VirtualKeyName{"us", 0xDF, u""},
                    VirtualKeyName{"us", 0x0C, u""}, VirtualKeyName{"us", 0xF1, u""},
                    VirtualKeyName{"us", 0x1FF, u""}));

} // namespace
