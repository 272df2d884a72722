// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/keyboard_layout_watch.h"

#include "keys/active_keyboard_layout.h"
#include "platform/debug_log.h"

#include <QSocketNotifier>

#include <cstdlib>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
// The XKB protocol header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace velkaro::ui {

// Reloads the active keyboard layout and emits layoutChanged when the X server reports a new
// keymap or a switch of layout group. The constructor connects, selects the events and attaches a
// socket notifier, through which Qt's event loop then calls readEvents. An early return from the
// constructor leaves notifier_ null, which is what watching() reports.
KeyboardLayoutWatch& KeyboardLayoutWatch::instance() {
    static KeyboardLayoutWatch watch;
    return watch;
}

KeyboardLayoutWatch::KeyboardLayoutWatch() {
    const char* chosen = std::getenv("VELKARO_KEYBOARD_LAYOUT");
    if (chosen != nullptr && chosen[0] != '\0') return;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') return;
    connection_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that still has to be disconnected. The
    // null afterwards keeps the destructor from doing so twice.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    if (xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEvent_,
                                    nullptr) == 0) {
        debugLog("keyboard layout changes are not watched: no XKB on this display");
        return;
    }
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection_);
    if (device < 0) return;
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                            XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t mapParts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events(connection_, uint16_t(device), events, 0, events, mapParts, mapParts, nullptr);
    // xcb only queues requests; without the flush the selection could stay unsent.
    xcb_flush(connection_);
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &KeyboardLayoutWatch::readEvents);
}

KeyboardLayoutWatch::~KeyboardLayoutWatch() {
    // The notifier goes first, since disconnecting closes the descriptor it watches.
    notifier_.reset();
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

void KeyboardLayoutWatch::readEvents() {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit only marks events sent by another client, so it is masked off.
        if ((event->response_type & 0x7F) == xkbEvent_) {
            // The second byte of every XKB event says which one it is.
            const uint8_t kind = reinterpret_cast<const uint8_t*>(event)[1];
            if (kind == XCB_XKB_STATE_NOTIFY) {
                const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
                // State events also come for modifier keys; only a change of group means another
                // layout.
                changed = changed || (state->changed & XCB_XKB_STATE_PART_GROUP_STATE) != 0;
            } else if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) {
                changed = true;
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_) != 0) {
        // This runs inside the notifier's own signal, so its deletion has to wait for the event
        // loop.
        notifier_.release()->deleteLater();
        return;
    }
    if (!changed) return;
    reloadActiveKeyboardLayout();
    emit layoutChanged();
}

} // namespace velkaro::ui
