// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One mouse profile exactly as it is stored in pro.data and .pro files: fixed, packed, little-endian.
// The layout is a file format; every offset is pinned by the static_asserts below.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velkaro {

// Fixes the byte image of a profile, so that a record moves between memory and a file with no
// conversion step. A ProfileRecord embeds an array of ButtonAssignment entries, and each entry
// carries its own copy of a macro as an array of MacroEvent steps. The structs are packed, and the
// asserts after them stop the build when a member moves or changes size. The one function bounds a
// step count taken from a file before it is used to walk those steps.
static_assert(sizeof(char16_t) == 2);
// The records are used in place as file bytes, which are little-endian.
static_assert(std::endian::native == std::endian::little);

// Sizes macroEvents: 46 steps of 4 bytes are 184 bytes, which with the 1088 bytes before them make
// a button entry of 1272. Another value changes the file format and fails the size asserts.
inline constexpr int kMaxMacroSteps = 46;
inline constexpr int kButtonCount = 18;
// No array here is sized by this; a record stores kButtonCount entries whatever its value.
inline constexpr int kAssignableButtons = 12;
inline constexpr int kDpiStages = 8;
// Takes 200 bytes in the record and leaves room for 99 code units of text.
inline constexpr int kProfileNameCapacity = 100; // code units including the terminator
inline constexpr int kMacroNameCapacity = 24;

#pragma pack(push, 1)

// Four bytes R, G, B, 0.
struct Colour {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t zero;
};

// The delay is unsigned 16-bit, so one step can wait at most 65,535 ms, about 65 seconds.
struct MacroEvent {
    uint8_t key;
    uint8_t action; // 1 down, anything else up
    uint16_t delay; // milliseconds after this step
};

// Entry i starts at byte 2468 + i * 1272 of the profile. The last one, i = 17, starts at 24092 and
// ends at 25364, exactly where reservedTail begins.
struct ButtonAssignment {
    uint8_t buttonIndex;
    uint8_t function;
    uint8_t reservedByte2;
    uint8_t shortcutKey;
    uint8_t shortcutKeyTail[3]; // cleared together with shortcutKey
    // Bits combine by addition: Ctrl with Alt is 1 + 4 = 5.
    uint8_t shortcutModifiers;  // bit 0 Ctrl, 1 Shift, 2 Alt, 3 Win
    uint16_t reserved8;
    uint8_t zero10[2];
    int32_t macroRepeatMode;
    char16_t macroName[kMacroNameCapacity];
    int32_t macroLoopCount;
    uint16_t macroEventCount; // read only through storedStepCount(): files may hold anything here
    // Packing adds no padding, so filler has to be declared: 70 + 1002 = 1072 puts macroIndex at
    // its offset.
    uint8_t zero70[1002];
    int32_t macroIndex;
    int32_t reserved1076;
    uint8_t zero1080[4];
    uint8_t macroSpareByte;
    uint8_t macroSpareTail[3];
    // Only the first storedStepCount() entries belong to the macro; the array keeps its full size
    // in the file however short the macro is.
    MacroEvent macroEvents[kMaxMacroSteps];
};

// The size adds up as 2468 bytes before the buttons, 18 * 1272 = 22896 for them and 7632 of tail,
// 32996 in all.
struct ProfileRecord {
    char16_t name[kProfileNameCapacity];
    char16_t reservedText1[500];
    char16_t reservedText2[500];
    int32_t reserved2200;
    int32_t reserved2204;
    uint8_t reserved2208;
    uint8_t zero2209[3];
    int32_t reserved2212;
    uint8_t reserved2216[8];
    int32_t sensorReserved2224;
    int32_t liftOffDistance;
    int32_t sensorReserved2232;
    uint8_t reserved2236[8];
    // This array and the two after it hold one 4-byte entry per stage, 32 bytes each, hence the
    // offsets 2244, 2276 and 2308.
    int32_t dpiValue[kDpiStages];
    int32_t dpiValueAlt[kDpiStages];
    int32_t dpiStageEnabled[kDpiStages];
    int32_t lightBrightness;
    int32_t lightSpeed;
    int32_t sleepTimer;
    int32_t lightOffTimer;
    int32_t dpiStage;
    int32_t pollingRate;
    int32_t moveMode;
    int32_t rippleControl;
    int32_t angleSnap;
    int32_t motionSync;
    int32_t lightingMode;
    int32_t lightReserved2384;
    uint8_t reserved2388;
    uint8_t zero2389[3];
    int32_t keyDebounce;
    int32_t wakeup;
    Colour lightColor;
    Colour dpiColor[kDpiStages];
    Colour reservedColor[kDpiStages];
    ButtonAssignment buttons[kButtonCount];
    uint8_t reservedTail[7632];
};

#pragma pack(pop)

static_assert(sizeof(Colour) == 4);
static_assert(sizeof(MacroEvent) == 4);
static_assert(sizeof(ButtonAssignment) == 1272);
// The settings store divides the file length by this size to count profiles, so a changed size
// would misread every record after the first.
static_assert(sizeof(ProfileRecord) == 32996);

// Records are copied and written as raw bytes.
static_assert(std::is_trivially_copyable_v<ButtonAssignment> && std::is_standard_layout_v<ButtonAssignment>);
// Trivial copying is what makes memcpy into a record valid; standard layout is what gives offsetof
// a defined result.
static_assert(std::is_trivially_copyable_v<ProfileRecord> && std::is_standard_layout_v<ProfileRecord>);

static_assert(offsetof(MacroEvent, action) == 1);
static_assert(offsetof(MacroEvent, delay) == 2);

// The sizes alone would not notice two members of equal size changing places; the offsets do.
static_assert(offsetof(ButtonAssignment, buttonIndex) == 0);
static_assert(offsetof(ButtonAssignment, function) == 1);
static_assert(offsetof(ButtonAssignment, reservedByte2) == 2);
static_assert(offsetof(ButtonAssignment, shortcutKey) == 3);
static_assert(offsetof(ButtonAssignment, shortcutKeyTail) == 4);
static_assert(offsetof(ButtonAssignment, shortcutModifiers) == 7);
static_assert(offsetof(ButtonAssignment, reserved8) == 8);
static_assert(offsetof(ButtonAssignment, zero10) == 10);
static_assert(offsetof(ButtonAssignment, macroRepeatMode) == 12);
static_assert(offsetof(ButtonAssignment, macroName) == 16);
static_assert(offsetof(ButtonAssignment, macroLoopCount) == 64);
static_assert(offsetof(ButtonAssignment, macroEventCount) == 68);
static_assert(offsetof(ButtonAssignment, zero70) == 70);
static_assert(offsetof(ButtonAssignment, macroIndex) == 1072);
static_assert(offsetof(ButtonAssignment, reserved1076) == 1076);
static_assert(offsetof(ButtonAssignment, zero1080) == 1080);
static_assert(offsetof(ButtonAssignment, macroSpareByte) == 1084);
static_assert(offsetof(ButtonAssignment, macroSpareTail) == 1085);
static_assert(offsetof(ButtonAssignment, macroEvents) == 1088);

static_assert(offsetof(ProfileRecord, name) == 0);
static_assert(offsetof(ProfileRecord, reservedText1) == 200);
static_assert(offsetof(ProfileRecord, reservedText2) == 1200);
static_assert(offsetof(ProfileRecord, reserved2200) == 2200);
static_assert(offsetof(ProfileRecord, reserved2204) == 2204);
static_assert(offsetof(ProfileRecord, reserved2208) == 2208);
static_assert(offsetof(ProfileRecord, zero2209) == 2209);
static_assert(offsetof(ProfileRecord, reserved2212) == 2212);
static_assert(offsetof(ProfileRecord, reserved2216) == 2216);
static_assert(offsetof(ProfileRecord, sensorReserved2224) == 2224);
static_assert(offsetof(ProfileRecord, liftOffDistance) == 2228);
static_assert(offsetof(ProfileRecord, sensorReserved2232) == 2232);
static_assert(offsetof(ProfileRecord, reserved2236) == 2236);
static_assert(offsetof(ProfileRecord, dpiValue) == 2244);
static_assert(offsetof(ProfileRecord, dpiValueAlt) == 2276);
static_assert(offsetof(ProfileRecord, dpiStageEnabled) == 2308);
static_assert(offsetof(ProfileRecord, lightBrightness) == 2340);
static_assert(offsetof(ProfileRecord, lightSpeed) == 2344);
static_assert(offsetof(ProfileRecord, sleepTimer) == 2348);
static_assert(offsetof(ProfileRecord, lightOffTimer) == 2352);
static_assert(offsetof(ProfileRecord, dpiStage) == 2356);
static_assert(offsetof(ProfileRecord, pollingRate) == 2360);
static_assert(offsetof(ProfileRecord, moveMode) == 2364);
static_assert(offsetof(ProfileRecord, rippleControl) == 2368);
static_assert(offsetof(ProfileRecord, angleSnap) == 2372);
static_assert(offsetof(ProfileRecord, motionSync) == 2376);
static_assert(offsetof(ProfileRecord, lightingMode) == 2380);
static_assert(offsetof(ProfileRecord, lightReserved2384) == 2384);
static_assert(offsetof(ProfileRecord, reserved2388) == 2388);
static_assert(offsetof(ProfileRecord, zero2389) == 2389);
static_assert(offsetof(ProfileRecord, keyDebounce) == 2392);
static_assert(offsetof(ProfileRecord, wakeup) == 2396);
static_assert(offsetof(ProfileRecord, lightColor) == 2400);
static_assert(offsetof(ProfileRecord, dpiColor) == 2404);
static_assert(offsetof(ProfileRecord, reservedColor) == 2436);
static_assert(offsetof(ProfileRecord, buttons) == 2468);
static_assert(offsetof(ProfileRecord, reservedTail) == 25364);

// The step count a record claims, clamped to the steps it can hold. Files may carry any value in
// macroEventCount; every reader of that count goes through here so nothing reads past the record.
inline int storedStepCount(const ButtonAssignment& button) {
    // The field is unsigned, so only the upper end needs a check: 3 stays 3, while 65535 becomes
    // 46.
    return button.macroEventCount > kMaxMacroSteps ? kMaxMacroSteps : int(button.macroEventCount);
}

} // namespace velkaro
