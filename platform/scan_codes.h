// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scan codes of set 1 (the make code, with the 0xE0 prefix as a flag) and the evdev key codes the
// kernel gives the same keys. The relation is fixed: it does not depend on the keyboard layout.

#include <cstdint>

namespace velkaro {

struct ScanCode {
    uint16_t code = 0; // 0: no scan code
    bool extended = false;

    friend bool operator==(const ScanCode&, const ScanCode&) = default;
};

// X key codes are evdev codes shifted by this much.
inline constexpr uint32_t kXKeyCodeOffset = 8;
// Evdev codes that an X key code can carry (X key codes stop at 255).
inline constexpr uint32_t kEvdevCodeCount = 256 - kXKeyCodeOffset;

// 0 when the scan code names no key.
uint32_t evdevFromScanCode(ScanCode scanCode);
// {0, false} when the key has no set-1 scan code (the Pause key's E1 sequence is one of them).
ScanCode scanCodeFromEvdev(uint32_t evdevCode);

} // namespace velkaro
