// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Key codes: one byte, a HID keyboard usage (page 0x07) or one of our mouse-button codes. The
// table pairs each usage with the Windows virtual key of the same key and, for the keys that
// layouts move (0x04 to 0x45), the set-1 scan code of its place on a US keyboard.

#include <cstddef>
#include <cstdint>
#include <span>

namespace velkaro {

inline constexpr uint8_t kKeyCodeNone = 0x00;
inline constexpr uint8_t kKeyCodeLeftButton = 0xF1;
inline constexpr uint8_t kKeyCodeRightButton = 0xF2;
inline constexpr uint8_t kKeyCodeMiddleButton = 0xF3;
inline constexpr uint8_t kKeyCodeBackButton = 0xF4;
inline constexpr uint8_t kKeyCodeForwardButton = 0xF5;

struct KeyCodeRow {
    uint32_t virtualKey;
    uint32_t keyCode;
    uint32_t scanCode; // 0 outside key codes 0x04 to 0x45
};

class KeyCodeTable {
  public:
    static constexpr size_t kRowCount = 112;

    static std::span<const KeyCodeRow> rows();

    // The first matching row, or null.
    static const KeyCodeRow* findByVirtualKey(uint32_t virtualKey);
    static const KeyCodeRow* findByKeyCode(uint32_t keyCode);
    static const KeyCodeRow* findByScanCode(uint32_t scanCode);
};

} // namespace velkaro
