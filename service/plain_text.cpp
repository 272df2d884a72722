// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/plain_text.h"

#include "texts/utf16.h"

namespace velkaro::cli {

std::string printable(std::string_view text) {
    constexpr size_t kMaxShown = 300;
    std::string out;
    for (const char c : text.substr(0, kMaxShown)) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    if (text.size() > kMaxShown) out += "...";
    return out;
}

std::string lineText(std::u16string_view text) {
    std::u16string clean(text);
    for (char16_t& c : clean) {
        if (c < 0x20 || c == 0x7F) c = u'?';
    }
    return utf16ToUtf8(clean);
}

} // namespace velkaro::cli
