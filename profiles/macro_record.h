// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One macro as stored in macro.data and .macro files: 240 bytes, packed, little-endian.

#include "profiles/profile_record.h"

namespace velkaro {

#pragma pack(push, 1)
struct MacroRecord {
    char16_t name[kMacroNameCapacity];
    int32_t loopCount;
    int32_t eventCount; // read only through storedStepCount()
    MacroEvent events[kMaxMacroSteps];
};
#pragma pack(pop)

static_assert(sizeof(MacroRecord) == 240);
static_assert(offsetof(MacroRecord, loopCount) == 48);
static_assert(offsetof(MacroRecord, eventCount) == 52);
static_assert(offsetof(MacroRecord, events) == 56);

// Clamped to 0..46, whatever the file said.
inline int storedStepCount(const MacroRecord& macro) {
    if (macro.eventCount < 0) return 0;
    return macro.eventCount > kMaxMacroSteps ? kMaxMacroSteps : int(macro.eventCount);
}

} // namespace velkaro
