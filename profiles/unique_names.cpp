// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/unique_names.h"

#include "texts/format.h"

namespace velkaro {

std::u16string_view shortenToUnits(std::u16string_view text, size_t maxUnits) {
    if (text.size() <= maxUnits) return text;
    size_t length = maxUnits;
    // Cutting between the halves of a surrogate pair would leave a broken character at the end.
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    return text.substr(0, length);
}

std::u16string uniqueNameCandidate(std::u16string_view base, unsigned n, size_t capacity) {
    const size_t maxUnits = capacity > 0 ? capacity - 1 : 0;
    if (n == 0) return std::u16string(shortenToUnits(base, maxUnits));
    const std::u16string suffix = u"_" + decimalText(n);
    if (suffix.size() >= maxUnits) return std::u16string(shortenToUnits(suffix, maxUnits));
    std::u16string candidate(shortenToUnits(base, maxUnits - suffix.size()));
    candidate += suffix;
    return candidate;
}

} // namespace velkaro
