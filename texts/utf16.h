// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-16 helpers for the fixed-capacity, NUL-terminated name fields of the records and for texts.

#include <cstddef>
#include <string>
#include <string_view>

namespace velkaro {

std::u16string utf8ToUtf16(std::string_view utf8);  // invalid sequences become U+FFFD
std::string utf16ToUtf8(std::u16string_view utf16); // lone surrogates become U+FFFD

// The text of a field: up to the first NUL, or the whole field when it holds none.
std::u16string_view fieldText(const char16_t* field, size_t capacity);

template <size_t N> std::u16string_view fieldText(const char16_t (&field)[N]) {
    return fieldText(field, N);
}

// Copies text and its terminator into the field; the bytes after the terminator keep what they held.
// Returns false, changing nothing, when text (plus terminator) does not fit the capacity.
bool copyToField(char16_t* field, size_t capacity, std::u16string_view text);

template <size_t N> bool copyToField(char16_t (&field)[N], std::u16string_view text) {
    return copyToField(field, N, text);
}

// Case-insensitive equality as names are compared (simple per-code-unit case folding of the
// Latin, Greek and Cyrillic letters).
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);
char16_t foldCase(char16_t c);

} // namespace velkaro
