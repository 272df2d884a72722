// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velkaro {

// Turns numbers into UTF-16 text by letting std::to_chars write ASCII into a stack buffer, which
// this function then widens one byte at a time. A multi-byte UTF-8 character therefore becomes
// several U+FFFD, one per byte.
std::u16string asciiToUtf16(std::string_view ascii) {
    std::u16string out;
    out.reserve(ascii.size());
    for (const char c : ascii) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x80 ? char16_t(byte) : u'\uFFFD');
    }
    return out;
}

std::u16string decimalText(int64_t value) {
    char buffer[24];
    // The longest value, -9223372036854775808, takes 20 characters, so 24 suffice and the result
    // needs no error check.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the length comes from its end pointer.
    return asciiToUtf16({buffer, static_cast<size_t>(result.ptr - buffer)});
}

std::u16string fixedText(double value, int decimals) {
    if (std::isnan(value)) return u"nan";
    if (std::isinf(value)) return value < 0 ? u"-inf" : u"inf";
    // Large enough for any finite double in fixed notation with up to nine decimals.
    char buffer[330];
    // The clamp keeps the buffer large enough: sign, 309 digits, point and 9 decimals make 320
    // characters. A request for 12 decimals gives 9, and -1 gives 0.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                      std::clamp(decimals, 0, 9));
    if (result.ec != std::errc()) return {};
    return asciiToUtf16({buffer, static_cast<size_t>(result.ptr - buffer)});
}

} // namespace velkaro
