// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keyboard layouts compiled by xkbcommon from the installed keyboard data, or read from the
// running X server.

#include "platform/keyboard_layout.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <xkbcommon/xkbcommon.h>

namespace velkaro {

struct LayoutName {
    std::string layout;
    std::string variant;

    friend bool operator==(const LayoutName&, const LayoutName&) = default;
};

// Reads "fr", "de(nodeadkeys)" or "de:nodeadkeys"; surrounding blanks are ignored. Names are
// letters, digits, '_' and '-' only, so the setting cannot point at another file.
std::optional<LayoutName> parseLayoutName(std::string_view setting);

class XkbKeyboardLayout final : public TableKeyboardLayout {
  public:
    using TableKeyboardLayout::TableKeyboardLayout;

    // Null when the keyboard data has no such layout or variant.
    static std::unique_ptr<XkbKeyboardLayout> fromName(const LayoutName& name);
    // The layout active on the X server named by `display` (null: $DISPLAY) in the group the server
    // has selected; null when no server can be reached.
    static std::unique_ptr<XkbKeyboardLayout> fromXServer(const char* display = nullptr);
    // One layout (group) of a keymap; null for a null keymap.
    static std::unique_ptr<XkbKeyboardLayout> fromKeymap(xkb_keymap* keymap, xkb_layout_index_t layout);
};

// The layout to use: `setting` (as VELKARO_KEYBOARD_LAYOUT holds it) when it names a layout,
// otherwise the X server's at `display` when one is given and reachable, otherwise "us". Never null.
std::shared_ptr<const KeyboardLayout> makeKeyboardLayout(const char* setting, const char* display);

// makeKeyboardLayout with VELKARO_KEYBOARD_LAYOUT and DISPLAY. Call it again to follow a layout
// the user switched to, and hand the result to a SwitchableKeyboardLayout.
std::shared_ptr<const KeyboardLayout> makeKeyboardLayoutFromEnvironment();

} // namespace velkaro
