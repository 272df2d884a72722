// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing the results to stdout as UTF-8.

#include <cstdio>
#include <string_view>

namespace velkaro::cli {

inline void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace velkaro::cli
