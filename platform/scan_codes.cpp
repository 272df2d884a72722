// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scan_codes.h"

#include <array>

namespace velkaro {

namespace {

struct ScanRow {
    uint16_t evdev;
    uint16_t code;
    bool extended;
};

// Keys past the main block. Codes 0x01 to 0x58 of the main block are listed by the loop below.
constexpr ScanRow kOtherRows[] = {
    // Keypad "=", F13 to F24, the Japanese and Brazilian keys.
    {117, 0x59, false},
    {183, 0x64, false},
    {184, 0x65, false},
    {185, 0x66, false},
    {186, 0x67, false},
    {187, 0x68, false},
    {188, 0x69, false},
    {189, 0x6A, false},
    {190, 0x6B, false},
    {191, 0x6C, false},
    {192, 0x6D, false},
    {193, 0x6E, false},
    {194, 0x76, false},
    {93, 0x70, false},  // Katakana/Hiragana
    {89, 0x73, false},  // Ro
    {92, 0x79, false},  // Henkan
    {94, 0x7B, false},  // Muhenkan
    {124, 0x7D, false}, // Yen
    {121, 0x7E, false}, // keypad comma
    // Extended keys.
    {165, 0x10, true}, // previous track
    {163, 0x19, true}, // next track
    {96, 0x1C, true},  // keypad Enter
    {97, 0x1D, true},  // right Control
    {113, 0x20, true}, // mute
    {140, 0x21, true}, // calculator
    {164, 0x22, true}, // play/pause
    {166, 0x24, true}, // stop
    {114, 0x2E, true}, // volume down
    {115, 0x30, true}, // volume up
    {172, 0x32, true}, // browser home
    {98, 0x35, true},  // keypad /
    {99, 0x37, true},  // Print Screen
    {100, 0x38, true}, // right Alt
    {102, 0x47, true}, // Home
    {103, 0x48, true}, // Up
    {104, 0x49, true}, // Page Up
    {105, 0x4B, true}, // Left
    {106, 0x4D, true}, // Right
    {107, 0x4F, true}, // End
    {108, 0x50, true}, // Down
    {109, 0x51, true}, // Page Down
    {110, 0x52, true}, // Insert
    {111, 0x53, true}, // Delete
    {125, 0x5B, true}, // left GUI
    {126, 0x5C, true}, // right GUI
    {127, 0x5D, true}, // Application
    {116, 0x5E, true}, // power
    {142, 0x5F, true}, // sleep
    {143, 0x63, true}, // wake
    {217, 0x65, true}, // browser search
    {156, 0x66, true}, // favourites
    {173, 0x67, true}, // refresh
    {128, 0x68, true}, // browser stop
    {159, 0x69, true}, // browser forward
    {158, 0x6A, true}, // browser back
    {157, 0x6B, true}, // my computer
    {155, 0x6C, true}, // mail
    {226, 0x6D, true}, // media select
};

struct Tables {
    std::array<ScanCode, kEvdevCodeCount> byEvdev{};
    std::array<uint16_t, 0x80> byCode{};
    std::array<uint16_t, 0x80> byExtendedCode{};
};

Tables makeTables() {
    Tables t;
    auto add = [&t](uint16_t evdev, uint16_t code, bool extended) {
        t.byEvdev[evdev] = ScanCode{code, extended};
        (extended ? t.byExtendedCode : t.byCode)[code] = evdev;
    };
    // The evdev numbering of the main block was taken from set 1, so the two agree there;
    // 0x54 (SysRq, Alt with Print Screen) and 0x55 are not keys of their own.
    for (uint16_t code = 0x01; code <= 0x58; ++code) {
        if (code != 0x54 && code != 0x55) add(code, code, false);
    }
    for (const ScanRow& row : kOtherRows)
        add(row.evdev, row.code, row.extended);
    return t;
}

const Tables& tables() {
    static const Tables t = makeTables();
    return t;
}

} // namespace

uint32_t evdevFromScanCode(ScanCode scanCode) {
    if (scanCode.code == 0 || scanCode.code >= 0x80) return 0;
    const Tables& t = tables();
    return (scanCode.extended ? t.byExtendedCode : t.byCode)[scanCode.code];
}

ScanCode scanCodeFromEvdev(uint32_t evdevCode) {
    if (evdevCode >= kEvdevCodeCount) return {};
    return tables().byEvdev[evdevCode];
}

} // namespace velkaro
