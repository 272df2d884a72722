// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number texts for display, independent of the process locale (a decimal point is always '.').

#include <cstdint>
#include <string>
#include <string_view>

namespace velkaro {

std::u16string decimalText(int64_t value);            // as "%d"
std::u16string fixedText(double value, int decimals); // as "%.<decimals>f"; decimals 0..9
std::u16string asciiToUtf16(std::string_view ascii);  // bytes above 0x7F become U+FFFD

} // namespace velkaro
