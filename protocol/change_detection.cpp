// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/change_detection.h"

#include <cstddef>
#include <cstring>

namespace velkaro {

namespace {

// Whole-word comparison of equally sized fields; memcmp gives the same answer for equality.
template <class T> bool differs(const T& a, const T& b) {
    static_assert(sizeof(T) % 4 == 0, "groups are compared in 32-bit words");
    return std::memcmp(&a, &b, sizeof(T)) != 0;
}

bool buttonAreaDiffers(const ProfileRecord& a, const ProfileRecord& b) {
    constexpr size_t first = offsetof(ProfileRecord, buttons);
    // The area runs from buttons to the end of the record, so a field placed after buttons counts
    // as part of this group. Macro data lies inside it too: editing one macro marks both the
    // buttons flag and that button's macro flag.
    constexpr size_t size = sizeof(ProfileRecord) - first;
    static_assert(size % 4 == 0);
    const auto* pa = reinterpret_cast<const unsigned char*>(&a) + first;
    const auto* pb = reinterpret_cast<const unsigned char*>(&b) + first;
    return std::memcmp(pa, pb, size) != 0;
}

bool macroDiffers(const ButtonAssignment& a, const ButtonAssignment& b) {
    // macroSpareByte travels with its three zero bytes as one word.
    uint32_t spareA = 0;
    uint32_t spareB = 0;
    std::memcpy(&spareA, &a.macroSpareByte, 4);
    std::memcpy(&spareB, &b.macroSpareByte, 4);
    return a.macroLoopCount != b.macroLoopCount || a.macroRepeatMode != b.macroRepeatMode ||
           spareA != spareB || differs(a.macroEvents, b.macroEvents);
}

} // namespace

void DirtyFlags::setAll() {
    pollingRate = dpiSensor = lighting = buttons = wakeup = true;
    macro.fill(true);
}

bool DirtyFlags::any() const {
    // One marked macro is enough, whatever function its button has.
    if (pollingRate || dpiSensor || lighting || buttons || wakeup) return true;
    for (bool m : macro)
        if (m) return true;
    return false;
}

DirtyFlags detectChanges(const ProfileRecord& c, const ProfileRecord& l, bool full) {
    DirtyFlags flags;
    if (full) {
        // Macro flags are set here for buttons without a macro as well; planFromFlags filters
        // those out by function.
        flags.setAll();
        return flags;
    }
    flags.pollingRate = c.pollingRate != l.pollingRate;
    // Switching only the DPI stage marks this group, so the whole sensor command is sent again. A
    // field added to that command needs a comparison here, or its edits go unsent until a full
    // apply.
    flags.dpiSensor = c.dpiStage != l.dpiStage || c.sensorReserved2224 != l.sensorReserved2224 ||
                      c.liftOffDistance != l.liftOffDistance ||
                      c.sensorReserved2232 != l.sensorReserved2232 || c.rippleControl != l.rippleControl ||
                      c.angleSnap != l.angleSnap || c.motionSync != l.motionSync ||
                      differs(c.dpiValue, l.dpiValue) || differs(c.dpiValueAlt, l.dpiValueAlt) ||
                      differs(c.dpiStageEnabled, l.dpiStageEnabled) || differs(c.dpiColor, l.dpiColor);
    // Debounce and the two timers belong to this group: changing only sleepTimer sends the
    // lighting command.
    flags.lighting = c.lightingMode != l.lightingMode || c.lightReserved2384 != l.lightReserved2384 ||
                     c.lightSpeed != l.lightSpeed || c.lightBrightness != l.lightBrightness ||
                     c.keyDebounce != l.keyDebounce || differs(c.lightColor, l.lightColor) ||
                     c.sleepTimer != l.sleepTimer || c.lightOffTimer != l.lightOffTimer;
    flags.buttons = buttonAreaDiffers(c, l);
    flags.wakeup = c.wakeup != l.wakeup;
    // Index 0 is button 1, matching the j - 1 that planFromFlags uses.
    for (int j = 0; j < kButtonCount; ++j)
        flags.macro[size_t(j)] = macroDiffers(c.buttons[j], l.buttons[j]);
    return flags;
}

} // namespace velkaro
