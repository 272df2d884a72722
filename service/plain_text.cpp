// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/plain_text.h"

#include "texts/utf16.h"

namespace velkaro::cli {

namespace {

// What a terminal would act on instead of showing: C0 and C1 controls, and the marks and
// overrides that reorder what follows them on the line.
bool unsafeOnALine(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string printable(std::string_view text) {
    constexpr size_t kMaxShown = 300;
    std::string out = lineText(utf8ToUtf16(text.substr(0, kMaxShown)));
    if (text.size() > kMaxShown) out += "...";
    return out;
}

std::string lineText(std::u16string_view text) {
    std::u16string clean(text);
    for (char16_t& c : clean) {
        if (unsafeOnALine(c)) c = u'?';
    }
    return utf16ToUtf8(clean);
}

} // namespace velkaro::cli
