// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's window messages and timers, numbered once here.

#include <cstdint>

namespace velkaro {

enum WindowMessage : uint32_t {
    WM_TRAY_NOTIFY = 1025,
    WM_MENU_COMMAND = 1027,
    WM_HOOK_INPUT = 1034,
    WM_SHOW_INSTANCE = 1281,
    WM_LINK_STATE_CHANGED = 1290,
    WM_DPI_STAGE_SWITCHED = 1291,
    WM_APPLY_REQUEST = 1552,
    WM_DRIVER_REPORT = 1555,
    WM_DRIVER_STATE = 1556,
    WM_APPLY_NOW = 1557,
    WM_BATTERY_STATUS = 1570, // the battery for the tray and the low-battery warning (battery_watch.h)
};

// Numbers consumed without action: no sender in the program.
inline constexpr uint32_t kConsumedMessages[] = {1292, 1553, 1554, 1558, 5121};

enum TimerId : int {
    TIMER_SHOW_INSERTED = 6,
    TIMER_SHOW_RECORD_START = 28,
    TIMER_REOPEN_RECEIVER = 54,
    TIMER_REOPEN_4K_RECEIVER = 55,
    TIMER_LINK_2G4_TIMEOUT = 528,
    TIMER_APPLY_DELAY = 529,
    TIMER_SCROLL_SETTINGS = 530,
    TIMER_CHARGE_ANIMATION = 531,
    TIMER_LINK_4K_TIMEOUT = 532,
    TIMER_LINK_4K_ALT_TIMEOUT = 533,
    TIMER_BLE_SUBSCRIBE = 534,
    TIMER_WIRED_ARRIVAL = 535,  // 1000 ms one-shot: the wired link comes up after the driver's arrival
    TIMER_BLE_CONNECTION = 536, // 0 ms one-shot: carries a Bluetooth connection change to this thread
};

inline constexpr int kLinkSilenceMs = 6000;
inline constexpr int kReopenDelayMs = 1000;

} // namespace velkaro
