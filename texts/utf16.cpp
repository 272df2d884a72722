// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/utf16.h"

#include <algorithm>
#include <cstdint>

namespace velkaro {

namespace {

// Converts text between UTF-8 and UTF-16, reads and fills fixed-capacity name fields, and compares
// names without regard to case. Both converters decode to a code point and pass it to an append
// helper, which makes no checks of its own. Malformed input is already replaced by U+FFFD while
// decoding, so the converters report no errors. Case comparison goes one code unit at a time
// through foldCase. No state is kept between calls, but fieldText returns a view into the caller's
// memory.
constexpr char32_t kReplacement = 0xFFFD;

// Expects a value up to U+10FFFF. From 0x10000 up it writes a surrogate pair: U+1F600 leaves
// 0xF600, whose top ten bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Continuation bytes carry six bits each. U+20AC takes the third branch and becomes 0xE2, 0x82,
// 0xAC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Upper-case partner of a letter whose pairs alternate upper (first) and lower (second).
constexpr char16_t pairedUpper(char16_t c, bool upperIsEven) {
    // With upperIsEven false, 0x13A is even and so lower case, giving 0x139, while 0x139 comes
    // back as it is.
    const bool even = (c & 1) == 0;
    return even == upperIsEven ? c : static_cast<char16_t>(c - 1);
}

} // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for the whole result: no input byte yields more than one code unit.
    out.reserve(utf8.size());
    const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(utf8[i]); };
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t lead = byteAt(i);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t cp = 0;
        // Bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
        uint8_t secondLow = 0x80;
        uint8_t secondHigh = 0xBF;
        // 0xC0 and 0xC1 could only start overlong forms, so they share the single-byte replacement
        // below with stray continuation bytes and 0xF5 to 0xFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0) secondLow = 0xA0;
            if (lead == 0xED) secondHigh = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) secondLow = 0x90;
            if (lead == 0xF4) secondHigh = 0x8F;
        } else {
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        size_t consumed = 1;
        bool valid = true;
        for (; consumed < length; ++consumed) {
            if (i + consumed >= utf8.size()) {
                valid = false;
                break;
            }
            const uint8_t b = byteAt(i + consumed);
            const uint8_t low = consumed == 1 ? secondLow : 0x80;
            const uint8_t high = consumed == 1 ? secondHigh : 0xBF;
            if (b < low || b > high) {
                valid = false;
                break;
            }
            // Each continuation byte adds six bits: 0xE2 0x82 0xAC builds up as 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        // A broken sequence yields one replacement for its valid prefix; the offending byte starts anew.
        appendUtf16(out, valid ? cp : kReplacement);
        // At least 1 even when the second byte is refused, so the loop advances. In 0xE2 0x82 0x41
        // two bytes give one U+FFFD, and 0x41 is then read as the letter A.
        i += consumed;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t c = utf16[i];
        // The length test must come before utf16[i + 1] is read. 0xD83D 0xDE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u16string_view fieldText(const char16_t* field, size_t capacity) {
    if (field == nullptr) return {};
    // The result points into field and is valid only as long as that memory.
    const char16_t* end = std::find(field, field + capacity, u'\0');
    return {field, static_cast<size_t>(end - field)};
}

bool copyToField(char16_t* field, size_t capacity, std::u16string_view text) {
    // The >= keeps room for the terminator: a capacity of 16 takes at most 15 code units, and a
    // capacity of 0 refuses even empty text.
    if (field == nullptr || text.size() >= capacity) return false;
    std::copy(text.begin(), text.end(), field);
    field[text.size()] = u'\0';
    return true;
}

// Folds to the simple upper-case form, as the names were compared where the files come from:
// so ı, i and I are one letter, ſ matches s, ÿ matches Ÿ, and ß only itself.
char16_t foldCase(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    if (c < 0x100) {
        if (c == 0xB5) return 0x039C;
        if (c == 0xFF) return 0x0178;
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
        return c;
    }
    if (c <= 0x17F) {
        // 0x138, 0x149 and 0x178 have no partner beside them; the pair rules below would turn
        // 0x138 into 0x137, for example.
        if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178) return c;
        if (c == 0x131) return u'I';
        if (c == 0x17F) return u'S';
        // Whether upper case is even or odd changes along this block, hence the separate ranges.
        if (c <= 0x137) return pairedUpper(c, true);
        if (c <= 0x148) return pairedUpper(c, false);
        if (c <= 0x177) return pairedUpper(c, true);
        return pairedUpper(c, false); // 0x179..0x17E
    }
    if (c >= 0x370 && c <= 0x3FF) {
        switch (c) {
        case 0x371:
        case 0x373:
        case 0x377:
            return static_cast<char16_t>(c - 1);
        case 0x37B:
        case 0x37C:
        case 0x37D:
            return static_cast<char16_t>(c + 0x82);
        case 0x3AC:
            return 0x386;
        case 0x3AD:
        case 0x3AE:
        case 0x3AF:
            return static_cast<char16_t>(c - 0x25);
        case 0x3C2:
            return 0x3A3;
        case 0x3CC:
            return 0x38C;
        case 0x3CD:
        case 0x3CE:
            return static_cast<char16_t>(c - 0x3F);
        case 0x3D0:
            return 0x392;
        case 0x3D1:
            return 0x398;
        case 0x3D5:
            return 0x3A6;
        case 0x3D6:
            return 0x3A0;
        case 0x3D7:
            return 0x3CF;
        case 0x3F0:
            return 0x39A;
        case 0x3F1:
            return 0x3A1;
        case 0x3F2:
            return 0x3F9;
        case 0x3F3:
            return 0x37F;
        case 0x3F5:
            return 0x395;
        case 0x3F8:
        case 0x3FB:
            return static_cast<char16_t>(c - 1);
        default:
            break;
        }
        // The switch has already taken out the final sigma 0x3C2, which would become 0x3A2 here,
        // not a letter.
        if (c >= 0x3B1 && c <= 0x3CB) return static_cast<char16_t>(c - 0x20);
        if (c >= 0x3D8 && c <= 0x3EF) return pairedUpper(c, true);
        return c;
    }
    if (c >= 0x400 && c <= 0x52F) {
        if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
        if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
        if (c >= 0x460 && c <= 0x481) return pairedUpper(c, true);
        if (c >= 0x48A && c <= 0x4BF) return pairedUpper(c, true);
        if (c == 0x4CF) return 0x4C0;
        // 0x4C0 pairs with the distant 0x4CF, so the pairs between them start at odd values.
        if (c >= 0x4C1 && c <= 0x4CE) return pairedUpper(c, false);
        if (c >= 0x4D0) return pairedUpper(c, true);
        return c;
    }
    return c;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    // Folding maps one code unit to one, so texts of different length cannot match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && foldCase(a[i]) != foldCase(b[i])) return false;
    }
    return true;
}

} // namespace velkaro
