// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a command names a profile or a macro: by its name, ignoring case, or by its position in the
// list as "#1", "#2", ... (for names that cannot be typed: control characters, lone surrogates).

#include "profiles/unique_names.h"
#include "texts/utf16.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace velkaro::cli {

template <class Record>
std::optional<size_t> findByNameOrPosition(const std::vector<Record>& records, std::string_view text) {
    if (const std::optional<size_t> named = findNamePosition(records, utf8ToUtf16(text))) return named;
    if (text.size() < 2 || text.front() != '#') return std::nullopt;
    size_t position = 0;
    const auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), position);
    if (ec != std::errc() || end != text.data() + text.size() || position == 0 || position > records.size())
        return std::nullopt;
    return position - 1;
}

} // namespace velkaro::cli
