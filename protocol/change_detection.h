// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which setting groups of a profile differ from what the mouse was last sent. Each group has one
// command; an apply sends only the commands of the groups marked here.

#include "profiles/profile_record.h"

#include <array>

namespace velkaro {

struct DirtyFlags {
    bool pollingRate = false;
    bool dpiSensor = false;
    bool lighting = false;
    bool buttons = false;
    bool wakeup = false;
    std::array<bool, kButtonCount> macro{}; // index j - 1 for button j

    void setAll();
    bool any() const;
    bool operator==(const DirtyFlags&) const = default;
};

// With `full` every flag is set; otherwise a group is marked when any of its 32-bit words differ.
// The name, the reserved fields before the sensor block, moveMode, reserved2388 and reservedColor
// belong to no group.
DirtyFlags detectChanges(const ProfileRecord& current, const ProfileRecord& lastApplied, bool full);

} // namespace velkaro
