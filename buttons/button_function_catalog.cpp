// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/button_function_catalog.h"

#include <algorithm>

namespace velkaro {

namespace {

constexpr ButtonFunction kCatalog[] = {
    {0, "ms_2_button_off", "button_off_text", {0x01, 0x00, 0x00}},
    {1, "ms_2_click", "left_click_text", {0x02, 0x00, 0x00}},
    {2, "ms_2_menu", "right_click_text", {0x03, 0x00, 0x00}},
    {3, "ms_2_scroll", "wheel_click_text", {0x04, 0x00, 0x00}},
    {4, "ms_2_forward", "forward_text", {0x06, 0x00, 0x00}},
    {5, "ms_2_backward", "backward_text", {0x05, 0x00, 0x00}},
    {6, "ms_2_dpi_cycle", "dpi_cycle_text", {0x0D, 0x00, 0x00}},
    {7, "ms_2_dpi_up", "dpi_up_text", {0x0E, 0x00, 0x00}},
    {8, "ms_2_dpi_down", "dpi_down_text", {0x0F, 0x00, 0x00}},
    {9, "ms_2_double_click", "double_click_text", {0x07, 0x00, 0x00}},
    {10, "ms_2_fire_button", "fire_button_text", {0x08, 0x00, 0x00}},
    {11, "ms_2_scroll_up", "scroll_up_text", {0x09, 0x00, 0x00}},
    {12, "ms_2_scroll_down", "scroll_down_text", {0x0A, 0x00, 0x00}},
    {13, "ms_2_titl_left", "titl_left_text", {0x0B, 0x00, 0x00}},
    {14, "ms_2_titl_right", "titl_right_text", {0x0C, 0x00, 0x00}},
    // The second and third bytes of 16 and 17 come from the button itself.
    {16, "ms_2_shortcut", "", {0x11, 0x00, 0x00}},
    {17, "ms_2_select_macro", "", {0x12, 0x00, 0x00}},
    {19, "", "", {0x13, 0x00, 0x00}},
    {21, "", "", {0x2B, 0x00, 0x00}},
    {22, "ms_2_easy_aim", "easy_aim_text", {0x10, 0x00, 0x03}},
    {23, "ms_2_led_loop", "led_loop_text", {0x29, 0x00, 0x03}},
    {24, "", "", {0x28, 0x00, 0x00}},
    {32, "ms_2_cut", "cut_text", {0x11, 0x01, 0x1B}},
    {33, "ms_2_copy", "copy_text", {0x11, 0x01, 0x06}},
    {34, "ms_2_paste", "paste_text", {0x11, 0x01, 0x19}},
    {35, "ms_2_open", "open_text", {0x11, 0x01, 0x12}},
    {36, "ms_2_save", "save_text", {0x11, 0x01, 0x16}},
    {37, "ms_2_find", "find_text", {0x11, 0x01, 0x09}},
    {38, "ms_2_redo", "redo_text", {0x11, 0x01, 0x1C}},
    {39, "", "undo_text", {0x11, 0x01, 0x1D}},
    {40, "ms_2_select_all", "select_all_text", {0x11, 0x01, 0x04}},
    {41, "ms_2_print", "print_text", {0x11, 0x01, 0x13}},
    {42, "ms_2_close_window", "close_window_text", {0x11, 0x04, 0x3D}},
    {43, "ms_2_swap_windows", "swap_windows_text", {0x11, 0x04, 0x2B}},
    {44, "ms_2_show_desktop", "show_desktop_text", {0x11, 0x08, 0x07}},
    {45, "ms_2_run_command", "run_command_text", {0x11, 0x08, 0x15}},
    {46, "ms_2_lock_pc", "lock_pc_text", {0x11, 0x08, 0x0F}},
    {47, "", "", {0x11, 0x01, 0x11}},
    {48, "", "", {0x11, 0x01, 0x2E}},
    {49, "", "", {0x11, 0x01, 0x2D}},
    {50, "ms_2_screen_capture", "screen_capture_text", {0x11, 0x0A, 0x16}},
    {51, "", "task_view_text", {0x00, 0x00, 0x00}},
    {52, "", "", {0x3C, 0x00, 0x00}},
    {54, "", "profile_cycle_text", {0x34, 0x00, 0x00}},
    {55, "", "profile_up_text", {0x35, 0x00, 0x00}},
    {56, "", "profile_down_text", {0x36, 0x00, 0x00}},
    {64, "ms_2_media_player", "media_player_text", {0x15, 0x00, 0x00}},
    {65, "ms_2_play_pause", "play_pause_text", {0x18, 0x00, 0x00}},
    {66, "ms_2_media_stop", "media_stop_text", {0x19, 0x00, 0x00}},
    {67, "ms_2_pre_track", "previous_track_text", {0x16, 0x00, 0x00}},
    {68, "ms_2_next_track", "next_track_text", {0x17, 0x00, 0x00}},
    {69, "ms_2_volume_up", "volume_up_text", {0x1B, 0x00, 0x00}},
    {70, "ms_2_volume_down", "volume_down_text", {0x1C, 0x00, 0x00}},
    {71, "ms_2_mute", "mute_text", {0x1A, 0x00, 0x00}},
    {80, "ms_2_browser_home", "browser_home_text", {0x25, 0x00, 0x00}},
    {81, "ms_2_browser_favorites", "browser_favorites_text", {0x11, 0x03, 0x12}},
    {82, "ms_2_browser_forward", "browser_forward_text", {0x20, 0x00, 0x00}},
    {83, "ms_2_browser_backward", "browser_backward_text", {0x21, 0x00, 0x00}},
    {84, "ms_2_browser_stop", "browser_stop_text", {0x22, 0x00, 0x00}},
    {85, "ms_2_browser_refresh", "browser_refresh_text", {0x24, 0x00, 0x00}},
    {86, "ms_2_browser_search", "browser_search_text", {0x26, 0x00, 0x00}},
    {87, "ms_2_email", "email_text", {0x1E, 0x00, 0x00}},
    {88, "ms_2_calculator", "calculator_text", {0x1D, 0x00, 0x00}},
    {89, "ms_2_my_computer", "my_computer_text", {0x23, 0x00, 0x00}},
    {115, "", "", {0x14, 0x00, 0x00}},
};

constexpr bool sortedByCode() {
    for (size_t i = 1; i < std::size(kCatalog); ++i) {
        if (kCatalog[i - 1].code >= kCatalog[i].code) return false;
    }
    return true;
}
static_assert(sortedByCode(), "findButtonFunction searches the rows by code");

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

} // namespace

std::span<const ButtonFunction> buttonFunctionCatalog() {
    return kCatalog;
}

const ButtonFunction* findButtonFunction(uint8_t code) {
    const auto it = std::lower_bound(std::begin(kCatalog), std::end(kCatalog), code,
                                     [](const ButtonFunction& row, uint8_t c) { return row.code < c; });
    return it != std::end(kCatalog) && it->code == code ? &*it : nullptr;
}

std::array<uint8_t, 3> buttonWireBytes(const ButtonAssignment& button, int buttonIndex) {
    const ButtonFunction* row = findButtonFunction(button.function);
    if (row == nullptr) return {0, 0, 0};
    std::array<uint8_t, 3> wire = row->wire;
    if (button.function == kFunctionShortcut) {
        wire[1] = button.shortcutModifiers;
        wire[2] = button.shortcutKey;
    } else if (button.function == kFunctionMacro) {
        wire[1] = 0;
        // Only 0..17 occur; the unsigned arithmetic keeps any other index from overflowing.
        wire[2] = static_cast<uint8_t>(static_cast<unsigned>(buttonIndex) + 1u);
    }
    return wire;
}

uint8_t functionCodeForMenuItem(std::string_view name) {
    if (name.empty()) return kFunctionLeftClick;
    for (const ButtonFunction& row : kCatalog) {
        if (equalsIgnoreAsciiCase(row.menuItem, name)) return row.code;
    }
    return kFunctionLeftClick;
}

std::string_view labelKeyForFunction(uint8_t code) {
    const ButtonFunction* row = findButtonFunction(code);
    return row != nullptr ? row->labelKey : std::string_view{};
}

} // namespace velkaro
