// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Name lookups shared by the profile and the macro list. A record's name is the UTF-16 field
// `name` at offset 0; names compare case-insensitively.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "texts/utf16.h"

namespace velkaro {

// The position of the first record with that name, nullopt when none has it.
template <class Record>
std::optional<size_t> findNamePosition(const std::vector<Record>& records, std::u16string_view name) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (equalsIgnoreCase(fieldText(records[i].name), name)) return i;
    }
    return std::nullopt;
}

template <class Record> bool findName(const std::vector<Record>& records, std::u16string_view name) {
    return findNamePosition(records, name).has_value();
}

// The longest prefix of text of at most maxUnits code units that does not end inside a surrogate pair.
std::u16string_view shortenToUnits(std::u16string_view text, size_t maxUnits);

// Candidate n of makeUniqueName: the base for n = 0, else base + "_n"; the base is shortened first
// so that the candidate fits a field of `capacity` code units including the terminator.
std::u16string uniqueNameCandidate(std::u16string_view base, unsigned n, size_t capacity);

// The base when no record has that name, else base_1, base_2, ... the first one free. Every
// candidate fits the field (capacity includes the terminator): a long base is shortened before the
// suffix, so the result always fits and is always free.
template <class Record>
std::u16string makeUniqueName(const std::vector<Record>& records, std::u16string_view base, size_t capacity) {
    // Suffixed candidates all differ, but the base shortened to fit may read like one of them
    // ("..._1X" cut to "..._1"); so among records.size() + 2 candidates one is free.
    std::u16string candidate;
    for (size_t n = 0; n <= records.size() + 1; ++n) {
        candidate = uniqueNameCandidate(base, unsigned(n), capacity);
        if (!findName(records, candidate)) break;
    }
    return candidate;
}

} // namespace velkaro
