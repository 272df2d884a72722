// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/button_function_catalog.h"

#include <array>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace velkaro {
namespace {

using Wire = std::array<uint8_t, 3>;

// The other fields are zero, so a test sets just the ones it is about.
ButtonAssignment buttonWith(uint8_t function) {
    ButtonAssignment button{};
    button.function = function;
    return button;
}

// Zeros are the answer for a code without a row, but not proof of one: code 51 has a label and
// yields zeros too, while code 0 yields 0x01 first.
TEST(ButtonFunctionCatalog, WireBytesOfFixedFunctions) {
    const struct {
        uint8_t code;
        Wire wire;
    } cases[] = {
        {0, {0x01, 0x00, 0x00}},
        {1, {0x02, 0x00, 0x00}},
        {4, {0x06, 0x00, 0x00}},
        {5, {0x05, 0x00, 0x00}},
        {6, {0x0D, 0x00, 0x00}},
        {14, {0x0C, 0x00, 0x00}},
        {19, {0x13, 0x00, 0x00}},
        {21, {0x2B, 0x00, 0x00}},
        {22, {0x10, 0x00, 0x03}},
        {23, {0x29, 0x00, 0x03}},
        {24, {0x28, 0x00, 0x00}},
        {32, {0x11, 0x01, 0x1B}},
        {39, {0x11, 0x01, 0x1D}},
        {42, {0x11, 0x04, 0x3D}},
        {47, {0x11, 0x01, 0x11}},
        {49, {0x11, 0x01, 0x2D}},
        {50, {0x11, 0x0A, 0x16}},
        {51, {0x00, 0x00, 0x00}},
        {52, {0x3C, 0x00, 0x00}},
        {56, {0x36, 0x00, 0x00}},
        {81, {0x11, 0x03, 0x12}},
        {89, {0x23, 0x00, 0x00}},
        {115, {0x14, 0x00, 0x00}},
        // Codes without a row.
        {15, {0, 0, 0}},
        {18, {0, 0, 0}},
        {20, {0, 0, 0}},
        {53, {0, 0, 0}},
        {90, {0, 0, 0}},
        {114, {0, 0, 0}},
        {116, {0, 0, 0}},
        {255, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        ButtonAssignment button = buttonWith(c.code);
        // Shortcut fields of other functions must not leak into their triple.
        button.shortcutKey = 0x3A;
        button.shortcutModifiers = 0x05;
        // The second argument, 4, matters to macros alone; leaking into another function it would
        // show up as 0x05 in the last byte.
        EXPECT_EQ(buttonWireBytes(button, 4), c.wire);
    }
}

// Codes 16 and 17 have no fixed triple. A shortcut sends its modifiers and then its key, a macro
// sends the second argument plus one.
TEST(ButtonFunctionCatalog, ShortcutAndMacroTriplesComeFromTheButton) {
    ButtonAssignment shortcut = buttonWith(16);
    shortcut.shortcutModifiers = 0x05;
    shortcut.shortcutKey = 0x3A;
    EXPECT_EQ(buttonWireBytes(shortcut, 2), (Wire{0x11, 0x05, 0x3A}));

    ButtonAssignment macro = buttonWith(17);
    macro.shortcutModifiers = 0x05; // stale shortcut bytes are not sent with a macro
    macro.shortcutKey = 0x3A;
    EXPECT_EQ(buttonWireBytes(macro, 4), (Wire{0x12, 0x00, 0x05}));
    EXPECT_EQ(buttonWireBytes(macro, 0), (Wire{0x12, 0x00, 0x01}));
    // 17 plus one is 18, which is 0x12 in the last byte; the first 0x12 is the macro's own marker.
    EXPECT_EQ(buttonWireBytes(macro, 17), (Wire{0x12, 0x00, 0x12}));
    // 0x7FFFFFFF plus one is 0x80000000, whose low byte is 0. Added as a signed int it would
    // overflow, which is undefined.
    EXPECT_EQ(buttonWireBytes(macro, INT32_MAX), (Wire{0x12, 0x00, 0x00})); // no overflow
}

TEST(ButtonFunctionCatalog, LabelKeys) {
    EXPECT_EQ(labelKeyForFunction(0), "button_off_text");
    EXPECT_EQ(labelKeyForFunction(67), "previous_track_text");
    EXPECT_EQ(labelKeyForFunction(51), "task_view_text");
    EXPECT_EQ(labelKeyForFunction(39), "undo_text");
    // An empty key does not mean an unknown code: 19, 21 and 24, for example, have wire bytes
    // above.
    for (uint8_t code : {15, 16, 17, 18, 19, 21, 24, 47, 52, 115, 255}) {
        SCOPED_TRACE(int(code));
        EXPECT_EQ(labelKeyForFunction(code), "");
    }
}

// Apart from case the name must match exactly. Anything else falls back to code 1, the left click,
// including a trailing space, a bare prefix, a label key and bytes outside ASCII.
TEST(ButtonFunctionCatalog, MenuItemLookupIgnoresCase) {
    const struct {
        const char* name;
        uint8_t code;
    } cases[] = {
        {"ms_2_button_off", 0},
        {"ms_2_click", 1},
        {"MS_2_DPI_CYCLE", 6},
        {"Ms_2_Shortcut", 16},
        {"ms_2_select_macro", 17},
        {"ms_2_easy_aim", 22},
        {"ms_2_pre_track", 67},
        {"ms_2_my_computer", 89},
        {"ms_2_unknown", 1},
        {"ms_2_", 1},
        {"", 1},
        {"ms_2_click ", 1},
        {"undo_text", 1},
        {"ms_2_cut\xC3\x84", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(functionCodeForMenuItem(c.name), c.code);
    }
}

TEST(ButtonFunctionCatalog, EveryMenuItemLeadsBackToItsRow) {
    std::set<std::string_view> names;
    for (const ButtonFunction& row : buttonFunctionCatalog()) {
        // Comparing addresses shows that the lookup returns the catalog's own row, and that no two
        // rows share a code: the lookup can return just one of them. The loop variable must
        // therefore stay a reference.
        EXPECT_EQ(findButtonFunction(row.code), &row);
        // Rows without a menu item would collide on the empty name in the set below.
        if (row.menuItem.empty()) continue;
        EXPECT_TRUE(names.insert(row.menuItem).second) << row.menuItem;
        EXPECT_EQ(functionCodeForMenuItem(row.menuItem), row.code);
    }
    // 57 functions with a label or menu item plus 8 that only come from stored data; 13 rows lack a menu
    // item.
    EXPECT_EQ(names.size(), 52u);
    EXPECT_EQ(buttonFunctionCatalog().size(), 65u);
    EXPECT_EQ(findButtonFunction(15), nullptr);
    EXPECT_EQ(findButtonFunction(255), nullptr);
}

} // namespace
} // namespace velkaro
