// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/exit_flag.h"

namespace velkaro {

std::atomic<int32_t> exitFlag{0};

} // namespace velkaro
