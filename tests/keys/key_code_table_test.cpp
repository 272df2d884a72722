// SPDX-License-Identifier: GPL-3.0-or-later
#include "keys/key_code_table.h"
#include "platform/keyboard_layout.h"

#include <gtest/gtest.h>

#include <set>

using namespace velkaro;

// Pins down the shape of the key table: which virtual keys, key codes and scan codes have rows,
// which row a lookup picks, and how the scan codes agree with the US layout. Here a repeated
// virtual key makes `insert` report false, and a scan code must be nonzero exactly for key codes
// 0x04 to 0x45.
TEST(KeyCodeTable, RowsPairEachVirtualKeyOnceAndScanCodesOnlyForTheLayoutKeys) {
    const auto rows = KeyCodeTable::rows();
    ASSERT_EQ(rows.size(), 112u);
    std::set<uint32_t> virtualKeys;
    for (const KeyCodeRow& row : rows) {
        EXPECT_TRUE(virtualKeys.insert(row.virtualKey).second) << std::hex << row.virtualKey;
        const bool layoutKey = row.keyCode >= 0x04 && row.keyCode <= 0x45;
        EXPECT_EQ(row.scanCode != 0, layoutKey) << std::hex << row.keyCode;
    }
    for (uint32_t generic : {0x10u, 0x11u, 0x12u})
        EXPECT_EQ(KeyCodeTable::findByVirtualKey(generic), nullptr);
}

TEST(KeyCodeTable, KeyCodesWithoutRows) {
    std::set<uint32_t> present;
    for (const KeyCodeRow& row : KeyCodeTable::rows())
        present.insert(row.keyCode);
    // Checks all 256 codes both ways, so a missing row and an extra one both fail. The condition
    // admits 111 codes; with the second row for 0x38 that makes the 112 rows counted above.
    for (uint32_t code = 0; code <= 0xFF; ++code) {
        const bool expected = (code >= 0x04 && code <= 0x63 && code != 0x32) || code == 0x65 ||
                              (code >= 0xE0 && code <= 0xE7) || (code >= 0xF0 && code <= 0xF4) ||
                              code == 0xF7 || code == 0xF8;
        EXPECT_EQ(present.count(code) == 1, expected) << std::hex << code;
    }
}

TEST(KeyCodeTable, SlashHasTwoRowsAndLookupsTakeTheFirst) {
    const KeyCodeRow* slash = KeyCodeTable::findByKeyCode(0x38);
    ASSERT_NE(slash, nullptr);
    EXPECT_EQ(slash->virtualKey, 0xBFu);
    const KeyCodeRow* oem8 = KeyCodeTable::findByVirtualKey(0xDF);
    ASSERT_NE(oem8, nullptr);
    EXPECT_EQ(oem8->keyCode, 0x38u);
    EXPECT_EQ(oem8->scanCode, 0x35u);
    // Compares addresses, not contents: scan code 0x35 stands in two rows, and the lookup must
    // return the 0xBF one.
    EXPECT_EQ(KeyCodeTable::findByScanCode(0x35), slash);
}

// The scan codes of the rows are the places of the keys on a US keyboard: on the US layout each
// one must lead back to the row's own virtual key. A mistyped scan code fails here.
TEST(KeyCodeTable, ScanCodesAreTheUsPlacesOfTheRowsVirtualKeys) {
    const auto us = fixedUsKeyboardLayout();
    for (const KeyCodeRow& row : KeyCodeTable::rows()) {
        // 0xDF shares scan code 0x35 with the slash, which leads back to 0xBF on the US layout, so
        // that row can't satisfy the check.
        if (row.scanCode == 0 || row.virtualKey == 0xDF) continue;
        EXPECT_EQ(us->scanCodeToVirtualKey(uint16_t(row.scanCode), false), row.virtualKey)
            << "key code " << std::hex << row.keyCode;
    }
}
