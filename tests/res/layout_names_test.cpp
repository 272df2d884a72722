// SPDX-License-Identifier: GPL-3.0-or-later
// Every control and menu item the program looks up exists in its layout with the right kind.
// The tables below are written from what the program's windows use, not read from the layouts.

#include "layout_reader.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velkaro::restest {
namespace {

// Compares hand-written tables of control and menu names with the parsed layouts. A row of
// Expected names a layout, a control or a numbered series of controls, and the element kinds
// accepted for it. expand() turns the row into full names, cached() supplies the layout, its named
// index finds the element and kindMatches() judges the element's tag. The menu tests use the same
// cache but also walk the elements in the other direction, from the layout back to the table. A
// renamed control therefore needs its change in the layout and in the table together.
struct Expected {
    const char* file;
    const char* name;  // may hold one "%d", filled with first..last
    const char* kinds; // one kind, or alternatives separated by '|'
    // Both bounds are included. A name without "%d" ignores them, so plain rows leave them out; a
    // name with "%d" and no bounds would stand for the single number 0.
    int first = 0;
    int last = 0;
};

// Paths relative to res/, spelled as in programLayouts(). The string is the cache key as well as
// the path, so another spelling of the same file would be parsed and kept a second time.
const char* const kMain = "main.xml";
const char* const kMsg = "msg.xml";
const char* const kColor = "DpiColorDialog.xml";
const char* const kMacro = "MS/MS_2/ms_2_macropage.xml";
const char* const kName = "MS/MS_2/profilename.xml";
const char* const kSelect = "MS/MS_2/selectmacro.xml";
const char* const kShortcut = "shortcut.xml";
const char* const kRow = "keylistitem.xml";

// One row can stand for many controls: "ms_2_slider_dpi_%d" with 1 and 8 demands eight sliders,
// ms_2_slider_dpi_1 to ms_2_slider_dpi_8. When a series in a layout grows, its upper bound here
// has to grow too, or the new members go unchecked.
const Expected kControls[] = {
    // Main window
    {kMain, "min_btn", "Button"},
    {kMain, "exit_btn", "Button"},
    {kMain, "option_device_%d", "Option", 1, 20},
    {kMain, "device_tab_switch", "TabLayout"},
    // Configuration page
    {kMain, "ms_2_btn_key_%d", "Button", 1, 18},
    {kMain, "ms_2_btn_macro", "Button"},
    {kMain, "ms_2_list_profile", "List"},
    {kMain, "ms_2_profile_add_btn", "Button"},
    {kMain, "ms_2_profile_delete_btn", "Button"},
    {kMain, "ms_2_profile_rename_btn", "Button"},
    {kMain, "ms_2_profile_import_btn", "Button"},
    {kMain, "ms_2_profile_export_btn", "Button"},
    {kMain, "ms_2_profile_reset_btn", "Button"},
    {kMain, "ms_2_btn_reset", "Button"},
    {kMain, "ms_2_wired", "Label|Control"},
    {kMain, "ms_2_wireless", "Label|Control"},
    {kMain, "ms_2_wireless_4k", "Label|Control"},
    {kMain, "ms_2_BLE", "Label|Control"},
    {kMain, "ms_2_ver_setting", "VerticalLayout"},
    {kMain, "ms_2_check_button", "CheckBox"},
    {kMain, "ms_2_hor_button", "HorizontalLayout"},
    {kMain, "ms_2_check_profile", "CheckBox"},
    {kMain, "ms_2_ver_profile", "VerticalLayout"},
    {kMain, "ms_2_check_power", "CheckBox"},
    {kMain, "ms_2_ver_power", "VerticalLayout"},
    {kMain, "ms_2_check_dpi", "CheckBox"},
    {kMain, "ms_2_ver_dpi", "VerticalLayout"},
    {kMain, "ms_2_check_light", "CheckBox"},
    {kMain, "ms_2_ver_light", "VerticalLayout"},
    {kMain, "ms_2_check_prate", "CheckBox"},
    {kMain, "ms_2_ver_prate", "VerticalLayout"},
    {kMain, "ms_2_check_mouse_attribute", "CheckBox"},
    {kMain, "ms_2_ver_mouse_attribute", "VerticalLayout"},
    {kMain, "ms_2_check_power_setting", "CheckBox"},
    {kMain, "ms_2_ver_power_setting", "VerticalLayout"},
    {kMain, "ms_2_check_lift_of_distance", "CheckBox"},
    {kMain, "ms_2_hor_lift_of_distance", "HorizontalLayout"},
    {kMain, "ms_2_check_key_debounce", "CheckBox"},
    {kMain, "ms_2_hor_key_debounce", "HorizontalLayout"},
    {kMain, "ms_2_check_ripple_control", "CheckBox"},
    {kMain, "ms_2_hor_ripple_control", "HorizontalLayout"},
    {kMain, "ms_2_check_angle_snap", "CheckBox"},
    {kMain, "ms_2_hor_angle_snap", "HorizontalLayout"},
    {kMain, "ms_2_check_motion_sync", "CheckBox"},
    {kMain, "ms_2_hor_motion_sync", "HorizontalLayout"},
    {kMain, "ms_2_check_wakeup", "CheckBox"},
    {kMain, "ms_2_hor_wakeup", "HorizontalLayout"},
    {kMain, "ms_2_slider_dpi_%d", "Slider", 1, 8},
    {kMain, "ms_2_label_dpi_%d", "Label", 1, 8},
    {kMain, "ms_2_edit_dpi_%d", "RichEdit", 1, 8},
    {kMain, "ms_2_option_dpi_step_%d", "Option", 1, 8},
    {kMain, "ms_2_btn_dpi_color_%d", "Button", 1, 8},
    {kMain, "ms_2_btn_apply_dpi", "Button"},
    {kMain, "ms_2_btn_reset_dpi", "Button"},
    {kMain, "ms_2_combo_light", "Combo"},
    {kMain, "ms_2_ver_brightness", "VerticalLayout"},
    {kMain, "ms_2_slider_brightness", "Slider"},
    {kMain, "ms_2_ver_breathspeed", "VerticalLayout"},
    {kMain, "ms_2_slider_breathspeed", "Slider"},
    {kMain, "ms_2_hor_light_color", "HorizontalLayout"},
    {kMain, "ms_2_btn_light_color", "Button"},
    {kMain, "ms_2_btn_prate_%d", "Option", 1, 7},
    {kMain, "ms_2_slider_sleep_timer", "Slider"},
    {kMain, "ms_2_label_sleep_timer", "Label"},
    {kMain, "ms_2_slider_light_off", "Slider"},
    {kMain, "ms_2_label_light_off", "Label"},
    {kMain, "ms_2_slider_key_debounce", "Slider"},
    {kMain, "ms_2_label_key_debounce", "Label"},
    {kMain, "ms_2_option_lift_of_distance_%d", "Option", 1, 2},
    {kMain, "ms_2_option_ripple_control_%d", "Option", 1, 2},
    {kMain, "ms_2_option_angle_snap_%d", "Option", 1, 2},
    {kMain, "ms_2_option_motion_sync_%d", "Option", 1, 2},
    {kMain, "ms_2_option_wakeup_%d", "Option", 1, 2},
    {kMain, "ms_2_check_movemode", "CheckBox"},
    {kMain, "ms_2_apply_btn", "Button"},
    {kMain, "ms_2_btn_mouse_attribute", "Button"},
    {kMain, "ms_2_progress_power", "Progress"},
    {kMain, "ms_2_label_power", "Label"},
    {kMain, "ms_2_apply_ring", "Progress|Label|Control"},
    // Message box
    {kMsg, "btn_ok", "Button"},
    {kMsg, "btn_cancel", "Button"},
    {kMsg, "warning_title", "Label"},
    {kMsg, "warning", "Label"},
    // Colour dialog
    {kColor, "confirm_btn", "Button"},
    {kColor, "cancel_btn", "Button"},
    {kColor, "close_btn", "Button"},
    {kColor, "color_show_control", "Control|Label"},
    {kColor, "mouse_dpi_color_%d", "Button", 1, 16},
    {kColor, "ColorPallet", "ColorPalette"},
    {kColor, "r_edit", "Edit|RichEdit"},
    {kColor, "g_edit", "Edit|RichEdit"},
    {kColor, "b_edit", "Edit|RichEdit"},
    // Profile name dialog
    {kName, "btn_ok", "Button"},
    {kName, "btn_cancel", "Button"},
    {kName, "btn_exit", "Button"},
    {kName, "title_string", "Label"},
    {kName, "edit_name", "Edit|RichEdit"},
    // Macro selection dialog
    {kSelect, "btn_ok", "Button"},
    {kSelect, "btn_cancel", "Button"},
    {kSelect, "btn_exit", "Button"},
    {kSelect, "list_macro", "List"},
    {kSelect, "repeat_%d", "Option", 1, 3},
    {kSelect, "hor_loop_time", "HorizontalLayout"},
    {kSelect, "edit_loop_time", "Edit|RichEdit"},
    // Shortcut dialog
    {kShortcut, "btn_ok", "Button"},
    {kShortcut, "btn_cancel", "Button"},
    {kShortcut, "btn_exit", "Button"},
    {kShortcut, "check_flag_%d", "CheckBox", 1, 4},
    {kShortcut, "edit_key", "Edit|RichEdit"},
    // Macro editor
    {kMacro, "btn_exit", "Button"},
    {kMacro, "ms_2_macro_list", "List"},
    {kMacro, "ms_2_macro_name_edit", "Edit|RichEdit"},
    {kMacro, "ms_2_macro_add_btn", "Button"},
    {kMacro, "ms_2_macro_delete_btn", "Button"},
    {kMacro, "ms_2_macro_insert_mouse_btn", "CheckBox"},
    {kMacro, "ms_2_macro_record_btn", "CheckBox"},
    {kMacro, "ms_2_macro_action_list", "List"},
    {kMacro, "ms_2_record_delay_btn", "Option|Button"},
    {kMacro, "ms_2_default_delay_btn", "Option|Button"},
    {kMacro, "ms_2_no_delay_btn", "Option|Button"},
    {kMacro, "ms_2_default_delay_edit", "Edit|RichEdit"},
    {kMacro, "ms_2_macro_up_btn", "Button"},
    {kMacro, "ms_2_macro_down_btn", "Button"},
    {kMacro, "ms_2_macro_delete_action_btn", "Button"},
    {kMacro, "ms_2_macro_clear_action_btn", "Button"},
    {kMacro, "ms_2_macro_action_edit_check", "CheckBox"},
    {kMacro, "ms_2_macro_action_edit", "Edit|RichEdit"},
    {kMacro, "ms_2_macro_delay_edit", "Edit|RichEdit"},
    {kMacro, "ms_2_macro_action_edit_tab", "TabLayout"},
    {kMacro, "ms_2_macro_mouse_action_combo", "Combo"},
    {kMacro, "ms_2_macro_mouseaction_delay_edit", "Edit|RichEdit"},
    {kMacro, "ms_2_macro_import_btn", "Button"},
    {kMacro, "ms_2_macro_export_btn", "Button"},
    {kMacro, "ms_2_macro_name_tab", "HorizontalLayout|VerticalLayout"},
    {kMacro, "ms_2_macro_mouse_event_tab", "HorizontalLayout|VerticalLayout"},
    {kMacro, "ms_2_macro_key%d_btn", "Button", 1, 5},
    {kMacro, "ms_2_macro_save_btn", "Button"},
    {kMacro, "ms_2_macro_cancel_btn", "Button"},
    // Step row
    {kRow, "key", "Label|Control"},
    {kRow, "action", "Label|Control"},
    {kRow, "delay", "Label"},
};

// Names of the key assignment menu: every function that has a menu item.
const char* const kAssignMenuItems[] = {
    "ms_2_button_off",
    "ms_2_click",
    "ms_2_menu",
    "ms_2_scroll",
    "ms_2_forward",
    "ms_2_backward",
    "ms_2_dpi_cycle",
    "ms_2_dpi_up",
    "ms_2_dpi_down",
    "ms_2_double_click",
    "ms_2_fire_button",
    "ms_2_scroll_up",
    "ms_2_scroll_down",
    "ms_2_titl_left",
    "ms_2_titl_right",
    "ms_2_shortcut",
    "ms_2_select_macro",
    "ms_2_easy_aim",
    "ms_2_led_loop",
    "ms_2_cut",
    "ms_2_copy",
    "ms_2_paste",
    "ms_2_open",
    "ms_2_save",
    "ms_2_find",
    "ms_2_redo",
    "ms_2_select_all",
    "ms_2_print",
    "ms_2_close_window",
    "ms_2_swap_windows",
    "ms_2_show_desktop",
    "ms_2_run_command",
    "ms_2_lock_pc",
    "ms_2_screen_capture",
    "ms_2_media_player",
    "ms_2_play_pause",
    "ms_2_media_stop",
    "ms_2_pre_track",
    "ms_2_next_track",
    "ms_2_volume_up",
    "ms_2_volume_down",
    "ms_2_mute",
    "ms_2_browser_home",
    "ms_2_browser_favorites",
    "ms_2_browser_forward",
    "ms_2_browser_backward",
    "ms_2_browser_stop",
    "ms_2_browser_refresh",
    "ms_2_browser_search",
    "ms_2_email",
    "ms_2_calculator",
    "ms_2_my_computer",
};

// Gives the full names a row stands for, in rising order: "repeat_%d" with 1 and 3 becomes
// repeat_1, repeat_2 and repeat_3.
std::vector<std::string> expand(const Expected& e) {
    // A plain name is returned as a list of one, so the caller can loop over both forms alike and
    // the bounds are not consulted.
    if (std::strstr(e.name, "%d") == nullptr) return {e.name};
    std::vector<std::string> names;
    for (int n = e.first; n <= e.last; ++n) {
        char buffer[96];
        // The name serves as the format string, so apart from its one "%d" it must hold no percent
        // sign. The buffer leaves room for 95 characters.
        std::snprintf(buffer, sizeof buffer, e.name, n);
        names.emplace_back(buffer);
    }
    return names;
}

// Splits the accepted kinds at '|' and compares whole words. For "Progress|Label|Control" and the
// tag Label, the first part differs and the second matches. Spaces around the bar would become
// part of a word and stop it from matching.
bool kindMatches(const char* kinds, const std::string& kind) {
    std::stringstream alternatives(kinds);
    std::string one;
    while (std::getline(alternatives, one, '|')) {
        // Equality, not a substring search: otherwise a row asking for "Edit" would also accept an
        // element that is a RichEdit in "Edit|RichEdit" style names, and the alternatives would
        // lose their meaning.
        if (one == kind) return true;
    }
    return false;
}

// Parses a layout on first request and returns the stored one afterwards, so several tests can go
// over the same large file at the cost of one parse.
const Layout& cached(const std::string& file) {
    // Lives until the program ends, which keeps the documents behind the node handles alive. A
    // std::map does not move its entries on insertion, so references returned earlier stay valid
    // when another layout is added.
    static std::map<std::string, Layout> layouts;
    auto it = layouts.find(file);
    // A layout that failed to parse is stored as well, with its error set; later callers get that
    // same result and no second attempt is made.
    if (it == layouts.end()) it = layouts.emplace(file, loadLayout(file)).first;
    return it->second;
}

// The error text is checked before the root is looked at, since after a failed parse the root is a
// null node with an empty name. The ASSERT ends the whole test, so layouts later in the list are
// not reported in that run.
TEST(Layouts, EveryProgramLayoutParsesWithTheRightRoot) {
    for (const std::string& file : programLayouts()) {
        SCOPED_TRACE(file);
        const Layout& layout = cached(file);
        ASSERT_TRUE(layout.error.empty()) << layout.error;
        const std::string root = layout.root.name();
        // The two menu files have a Menu at the top and the step row is a bare container. Any
        // other path falls through to Window, so a new layout of another sort needs a branch here.
        if (file == "traymenu.xml" || file == "MS/MS_2/ms_2_menu.xml") {
            EXPECT_EQ(root, "Menu");
        } else if (file == "keylistitem.xml") {
            EXPECT_TRUE(root == "HorizontalLayout" || root == "VerticalLayout") << root;
        } else {
            EXPECT_EQ(root, "Window");
        }
    }
}

TEST(Layouts, OnlyKnownElementsAreUsed) {
    // Tags are compared with case, so "Checkbox" would be reported where "CheckBox" is known. A
    // newly used element has to be added here. Window and Menu belong in the set because elements
    // includes the root of each layout.
    const std::set<std::string> known = {
        "Window",       "Menu",           "MenuGroup",
        "MenuItem",     "MenuSeparator",  "Control",
        "Label",        "Button",         "Option",
        "CheckBox",     "Slider",         "Progress",
        "Edit",         "RichEdit",       "Combo",
        "Item",         "List",           "ListItem",
        "TabLayout",    "VerticalLayout", "HorizontalLayout",
        "ColorPalette", "Include",
    };
    for (const std::string& file : programLayouts()) {
        const Layout& layout = cached(file);
        for (pugi::xml_node node : layout.elements) {
            // A set holds a value at most once, so count() is 1 for a known tag and 0 for a stray
            // one.
            EXPECT_EQ(known.count(node.name()), 1u) << file << ": <" << node.name() << ">";
        }
    }
}

// Takes the program's side: it starts from the names in the table, so an element that the table
// does not list is not looked at here.
TEST(Layouts, EveryControlTheProgramFindsHasItsKind) {
    for (const Expected& e : kControls) {
        const Layout& layout = cached(e.file);
        for (const std::string& name : expand(e)) {
            // Adds file and full name to any failure below, which is what tells the members of a
            // numbered series apart.
            SCOPED_TRACE(std::string(e.file) + " " + name);
            const auto it = layout.named.find(name);
            if (it == layout.named.end()) {
                // A non-fatal failure followed by continue lets one run list all missing controls.
                // The continue is also needed because end() must not be dereferenced below.
                ADD_FAILURE() << "missing";
                continue;
            }
            EXPECT_TRUE(kindMatches(e.kinds, it->second.name()))
                << "is <" << it->second.name() << ">, expected " << e.kinds;
        }
    }
}

// Counts over elements, because the named index keeps just the first element of each name and so
// cannot show a duplicate. Included files are already in place, so a clash between a layout and
// its include is found too.
TEST(Layouts, NamesAreUniqueWithinAWindow) {
    for (const std::string& file : programLayouts()) {
        const Layout& layout = cached(file);
        std::map<std::string, int> seen;
        for (pugi::xml_node node : layout.elements) {
            const std::string name = node.attribute("name").value();
            // Unnamed elements read as an empty name and are left out; otherwise they would all
            // count as duplicates of each other.
            if (!name.empty()) ++seen[name];
        }
        for (const auto& [name, count] : seen)
            EXPECT_EQ(count, 1) << file << ": " << name;
    }
}

// Checks both directions. Each name in the table must be a visible MenuItem without items below
// it, and each name in the menu with the "ms_2_" prefix must be in the table. A new menu function
// therefore has to be added to both.
TEST(Menus, AssignmentMenuOffersEveryFunctionAsAClickableItem) {
    const Layout& menu = cached("MS/MS_2/ms_2_menu.xml");
    ASSERT_TRUE(menu.error.empty()) << menu.error;
    for (const char* name : kAssignMenuItems) {
        SCOPED_TRACE(name);
        const auto it = menu.named.find(name);
        // Fatal, because the lines below dereference the iterator.
        ASSERT_NE(it, menu.named.end());
        EXPECT_STREQ(it->second.name(), "MenuItem");
        // An item with items opens a submenu instead of posting its name.
        EXPECT_FALSE(it->second.child("MenuItem"));
        EXPECT_TRUE(isVisible(it->second));
    }
    // Any other name with the forwarded prefix would silently assign a left click.
    const std::set<std::string> known(std::begin(kAssignMenuItems), std::end(kAssignMenuItems));
    for (pugi::xml_node node : menu.elements) {
        const std::string name = node.attribute("name").value();
        // True only for names that begin with the prefix: position 0 allows no later match, so
        // "group_ms_2_x" is passed over.
        if (name.rfind("ms_2_", 0) == 0) {
            EXPECT_EQ(known.count(name), 1u) << name;
        }
    }
    // The items that only group others must not start with the prefix the main window forwards.
    for (pugi::xml_node node : menu.elements) {
        // An item counts as a group as soon as it has one MenuItem child. Other parents, such as a
        // MenuGroup, are not tested by this loop.
        if (std::strcmp(node.name(), "MenuItem") == 0 && node.child("MenuItem")) {
            // The 5 is the length of "ms_2_". A nonzero result means the name differs within those
            // characters, and a grouping item without a name passes as well.
            EXPECT_NE(std::strncmp(node.attribute("name").value(), "ms_2_", 5), 0)
                << node.attribute("name").value();
        }
    }
}

// Counts the rows visible when the menu first opens. Items under another MenuItem appear in a
// submenu and add no height here.
TEST(Menus, AssignmentMenuFitsOnAScreen) {
    // The page moves the menu up by its height (rows x 22 + 4) when it would leave the screen; the
    // first level must stay well below a 768 px screen so it can always be shown.
    const Layout& menu = cached("MS/MS_2/ms_2_menu.xml");
    // Without a root the loop would count nothing, so a failed load ends the test here.
    ASSERT_TRUE(menu.root);
    int rows = 0;
    for (pugi::xml_node node : menu.root.children()) {
        if (!isVisible(node)) continue;
        ++rows; // a group header, an item or a separator
        // A group shows its items in the same level, below its header. A group with four visible
        // items thus adds five rows, while a hidden group was skipped above together with its
        // items.
        if (std::strcmp(node.name(), "MenuGroup") == 0) {
            for (pugi::xml_node item : node.children())
                rows += isVisible(item) ? 1 : 0;
        }
    }
    // The lower bound keeps the height check from passing on a menu that is nearly empty.
    EXPECT_GT(rows, 6);
    // The limit works out at 31 rows: 31 x 22 + 4 is 686, while 32 rows give 708 and fail.
    EXPECT_LE(rows * 22 + 4, 700);
}

// Unlike the assignment menu, this one may hold further items; just these two names and their kind
// are required.
TEST(Menus, TrayMenuHasConfigurationAndExit) {
    const Layout& menu = cached("traymenu.xml");
    ASSERT_TRUE(menu.error.empty()) << menu.error;
    for (const char* name : {"configuration", "exit"}) {
        const auto it = menu.named.find(name);
        ASSERT_NE(it, menu.named.end()) << name;
        EXPECT_STREQ(it->second.name(), "MenuItem") << name;
    }
}

} // namespace
} // namespace velkaro::restest
