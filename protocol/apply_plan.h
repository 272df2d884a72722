// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands one apply sends, in sending order, without sending them: a full apply starts with
// 0x0C and carries every group; otherwise only the changed groups. Macro commands follow for each
// button that holds a macro (function 17) whose macro changed.

#include "profiles/profile_record.h"
#include "protocol/change_detection.h"
#include "protocol/link_state.h"

#include <vector>

namespace velkaro {

std::vector<CommandBuffer> planApply(const ProfileRecord& current, const ProfileRecord& lastApplied,
                                     bool full);
std::vector<CommandBuffer> planFromFlags(const ProfileRecord& current, const DirtyFlags& flags, bool full);

} // namespace velkaro
