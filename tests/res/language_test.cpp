// SPDX-License-Identifier: GPL-3.0-or-later
// The language file parses with the program's own parser and holds a text for every key the windows
// show: the keys the layouts mark as language keys and the keys the program sets at run time.

#include "layout_reader.h"
#include "texts/language_file.h"
#include "texts/utf16.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velkaro::restest {
namespace {

// Checks the texts of lan.xml against the places that use them. Keys come from two sources: the
// table and numbered ranges for what the program sets, and the layouts, read through loadLayout(),
// for what is marked there. These lookups share the one LanguageFile that language() parses on its
// first call and keeps for the rest of the run. A parse failure is therefore reported in whichever
// test calls first, and the object is still handed out. The last two tests look at the wording
// itself, where a text is joined to a number or name or has to start with its rate.
const LanguageFile& language() {
    static const LanguageFile file = [] {
        LanguageFile f;
        // A fatal ASSERT would not compile here: it returns without a value, and this lambda
        // returns a LanguageFile.
        EXPECT_TRUE(f.loadFile(resourceRoot() + "lan.xml"));
        return f;
    }();
    return file;
}

// Keys the program looks up or sets itself.
const char* const kProgramKeys[] = {
    "mouse_name_text",
    "add_profile_text",
    "add_macro_text",
    "charging_text",
    "low_battery_text",
    "warning_title_text",
    "restore_text",
    "delete_profile_text",
    "one_profile_text",
    "warn_name_1_text",
    "warn_name_2_text",
    "save_macro_text",
    "delete_macro_text",
    "one_click_text",
    "profile_name_1_text",
    "profile_name_2_text",
    "sleep_timer_1_text",
    "sleep_timer_2_text",
    "sleep_timer_3_text",
    "start_recording_text",
    "stop_recording_text",
    "key_down_action",
    "key_up_action",
    "macro_export_failed_text",
    "macro_import_failed_text",
    "keyboard_ctrl_text",
    "keyboard_shift_text",
    "keyboard_alt_text",
    "keyboard_win_text",
    "assign_macro_text",
    // button function labels
    "button_off_text",
    "left_click_text",
    "right_click_text",
    "wheel_click_text",
    "forward_text",
    "backward_text",
    "dpi_cycle_text",
    "dpi_up_text",
    "dpi_down_text",
    "double_click_text",
    "fire_button_text",
    "scroll_up_text",
    "scroll_down_text",
    "titl_left_text",
    "titl_right_text",
    "easy_aim_text",
    "led_loop_text",
    "cut_text",
    "copy_text",
    "paste_text",
    "open_text",
    "save_text",
    "find_text",
    "redo_text",
    "undo_text",
    "select_all_text",
    "print_text",
    "close_window_text",
    "swap_windows_text",
    "show_desktop_text",
    "run_command_text",
    "lock_pc_text",
    "screen_capture_text",
    "task_view_text",
    "profile_cycle_text",
    "profile_up_text",
    "profile_down_text",
    "media_player_text",
    "play_pause_text",
    "media_stop_text",
    "previous_track_text",
    "next_track_text",
    "volume_up_text",
    "volume_down_text",
    "mute_text",
    "browser_home_text",
    "browser_favorites_text",
    "browser_forward_text",
    "browser_backward_text",
    "browser_stop_text",
    "browser_refresh_text",
    "browser_search_text",
    "email_text",
    "calculator_text",
    "my_computer_text",
    // key names
    "key_Print Scr",
    "key_Scroll Lock",
    "key_Pause",
    "key_Insert",
    "key_Home",
    "key_Page Up",
    "key_Delete",
    "key_End",
    "key_Page Down",
    "key_Right",
    "key_Left",
    "key_Down",
    "key_Up",
    "key_Num Lock",
    "key_Num_/",
    "key_Num_*",
    "key_Num_-",
    "key_Num_+",
    "key_Num_Enter",
    "key_Num_.",
    "key_\\",
    "key_APP",
    "Sleep",
    "Kana/Roma",
    "`",
    "key_LCtrl",
    "key_LShift",
    "key_LAlt",
    "key_LWin",
    "key_RCtrl",
    "key_RShift",
    "key_RAlt",
    "key_RWin",
    "L_Button",
    "R_Button",
    "M_Button",
    "Backward_Button",
    "Forward_Button",
    "key_BackSpace",
    "key_Tab",
    "key_Enter",
    "key_Caplk",
    "key_Esc",
    "key_Space",
};

// Fills each number into the pattern, both ends included: "key_F%d" with 1 and 12 gives key_F1 to
// key_F12, twelve keys. A first above last gives an empty list.
std::vector<std::string> numberedKeys(const char* pattern, int first, int last) {
    std::vector<std::string> keys;
    for (int n = first; n <= last; ++n) {
        char buffer[64];
        // The pattern is a runtime string, so it must hold exactly one int conversion. A result
        // longer than 63 characters would be cut to fit.
        std::snprintf(buffer, sizeof buffer, pattern, n);
        keys.emplace_back(buffer);
    }
    return keys;
}

// Parses a LanguageFile of its own, so a failed load stops at the ASSERT before the size and a
// sample text are looked at.
TEST(LanguageTexts, ParsesWithTheProgramsParser) {
    LanguageFile file;
    ASSERT_TRUE(file.loadFile(resourceRoot() + "lan.xml"));
    EXPECT_GT(file.size(), 250u);
    EXPECT_EQ(file.text("mouse_name_text"), u"Velkaro");
}

TEST(LanguageTexts, HoldsEveryKeyTheProgramSets) {
    std::vector<std::string> keys(std::begin(kProgramKeys), std::end(kProgramKeys));
    for (const auto& k : numberedKeys("key_F%d", 1, 12))
        keys.push_back(k);
    // The number pad digits start at 0, so this range adds ten keys, key_Num_0 to key_Num_9.
    for (const auto& k : numberedKeys("key_Num_%d", 0, 9))
        keys.push_back(k);
    for (const std::string& key : keys) {
        EXPECT_TRUE(language().contains(key)) << key;
        // A key can be present and still have no text, which contains() alone would let through.
        EXPECT_FALSE(language().text(key).empty()) << key;
    }
}

TEST(LanguageTexts, HoldsEveryKeyALayoutMarks) {
    // Guards against passing on nothing: if the layouts failed to load or the marker attributes
    // were renamed, the loops would check no keys and only the final count would fail.
    int marked = 0;
    for (const std::string& file : programLayouts()) {
        const Layout layout = loadLayout(file);
        for (pugi::xml_node node : layout.elements) {
            // First the flag attribute, then the attribute that holds the key while the flag is
            // "true". With textkey="true" and text="restore_text", the file must hold
            // restore_text; without the flag the value is not treated as a key.
            const char* pairs[][2] = {
                {"textkey", "text"}, {"tooltipkey", "tooltip"}, {"placeholderkey", "placeholder"}};
            for (const auto& pair : pairs) {
                if (!attrTrue(node, pair[0])) continue;
                const std::string key = node.attribute(pair[1]).value();
                // An empty key is one the program sets at run time (the message box's labels).
                if (key.empty()) continue;
                ++marked;
                EXPECT_TRUE(language().contains(key)) << file << ": " << key;
            }
            // titlekey holds the key itself and has no flag beside it. These keys are checked but
            // not added to marked.
            const std::string title = node.attribute("titlekey").value();
            if (!title.empty()) {
                EXPECT_TRUE(language().contains(title)) << file << ": " << title;
            }
        }
    }
    EXPECT_GT(marked, 150);
}

TEST(LanguageTexts, FormattedTextsJoinCleanly) {
    // "%s%d %s" and "%s%.1f %s": the leading text carries its own space before the number.
    for (const char* key : {"sleep_timer_1_text", "sleep_timer_3_text"}) {
        const std::u16string text = language().text(key);
        // Must be fatal: back() on an empty string is undefined behaviour.
        ASSERT_FALSE(text.empty()) << key;
        EXPECT_EQ(text.back(), u' ') << key;
    }
    // No space is allowed anywhere in this text, not just at its ends. An empty text would pass
    // here, but the key is in kProgramKeys, where emptiness is checked.
    EXPECT_EQ(language().text("sleep_timer_2_text").find(u' '), std::u16string::npos);
    // The macro name follows the label directly.
    const std::u16string macro = language().text("assign_macro_text");
    ASSERT_FALSE(macro.empty());
    EXPECT_EQ(macro.back(), u' ');
}

// Option n belongs to rates[n - 1], so polling_rate_4_text must begin with "1000". The order of
// the array is thus the order of the numbered keys.
TEST(LanguageTexts, PollingRateOptionsNameTheirRates) {
    const char* const rates[] = {"125", "250", "500", "1000", "2000", "4000", "8000"};
    for (int n = 1; n <= 7; ++n) {
        const std::string key = "polling_rate_" + std::to_string(n) + "_text";
        const std::string text = utf16ToUtf8(language().text(key));
        // rfind with position 0 can match only at the start, which makes this a prefix test;
        // whatever follows the number is free.
        EXPECT_EQ(text.rfind(rates[n - 1], 0), 0u) << key << " = " << text;
    }
}

} // namespace
} // namespace velkaro::restest
