// SPDX-License-Identifier: GPL-3.0-or-later
// The UTF-8/UTF-16 helpers, the name fields, number texts and the language file parser fed with
// malformed and random input.

#include "robustness_support.h"

#include "profiles/display_rules.h"
#include "support/map_text_lookup.h"
#include "texts/format.h"
#include "texts/language_file.h"
#include "texts/utf16.h"

#include <bit>
#include <climits>
#include <cmath>
#include <limits>

namespace velkaro::robustness {
namespace {

// The tests build text from seeded random draws and check the text helpers against a small
// reference model or against rules that hold for any input. encodeUtf8 and encodeUtf16 turn the
// same code points from randomScalar into two matching encodings, and withLoneSurrogatesReplaced
// predicts what survives a trip through UTF-8. The language file tests share kLanguage:
// checkCandidate loads it first and then a candidate, so a refused load can be told apart from one
// that wiped the earlier texts. expectFirstTexts is the check that the first load is still there.
void encodeUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // U+00E9 splits into 3 and 0x29 and comes out as C3 A9: the lead byte takes the high bits,
        // the continuation byte the low six.
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        // U+1F5B1 gives F0 9F 96 B1. Nothing here refuses surrogates or values past U+10FFFF, so
        // callers must pass scalar values, as randomScalar returns them.
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void encodeUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // U+1F5B1 less 0x10000 is 0xF5B1; its upper bits, 0x3D, give D83D and its low ten bits,
        // 0x1B1, give DDB1.
        out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

char32_t randomScalar(Random& random) {
    for (;;) {
        // This picks the UTF-8 length, one to four bytes, not a Unicode plane. One draw over the
        // whole range would land almost entirely on four-byte characters.
        const size_t plane = random.between(0, 3);
        const char32_t cp = plane == 0   ? char32_t(random.between(0, 0x7F))
                            : plane == 1 ? char32_t(random.between(0x80, 0x7FF))
                            : plane == 2 ? char32_t(random.between(0x800, 0xFFFF))
                                         : char32_t(random.between(0x10000, 0x10FFFF));
        // The three-byte range spans the surrogates, which are no scalar values; such a draw is
        // thrown away and the length is drawn again too.
        if (cp < 0xD800 || cp > 0xDFFF) return cp;
    }
}

// Lone surrogates become U+FFFD, as the conversion to UTF-8 makes them.
std::u16string withLoneSurrogatesReplaced(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A high surrogate counts as paired only with a low one right behind it, and the size test
        // keeps the look-ahead inside the text. In D800 D83D DDB1 the first unit is lone and the
        // other two stay a pair.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out += c;
            // Stepping over the low half here keeps the next pass from taking it for a lone
            // surrogate.
            out += text[++i];
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += u'\uFFFD';
        } else {
            out += c;
        }
    }
    return out;
}

// Both encodings are built from the same code points, so each direction is compared with a
// reference. A plain round trip would miss two errors that cancel out.
TEST(TextRobustness, ValidUtf8RoundTripsExactly) {
    Random random(0x7e301);
    for (int i = 0; i < 2000; ++i) {
        std::string utf8;
        std::u16string utf16;
        for (size_t n = random.between(0, 40); n > 0; --n) {
            const char32_t cp = randomScalar(random);
            encodeUtf8(utf8, cp);
            encodeUtf16(utf16, cp);
        }
        ASSERT_EQ(utf8ToUtf16(utf8), utf16);
        ASSERT_EQ(utf16ToUtf8(utf16), utf8);
    }
}

TEST(TextRobustness, BrokenUtf8BecomesWellFormedUtf16) {
    Random random(0x7e302);
    for (int i = 0; i < 4000; ++i) {
        std::string utf8;
        for (size_t n = random.between(0, 30); n > 0; --n)
            encodeUtf8(utf8, randomScalar(random));
        // Cut sequences, stray continuation bytes, overlong forms, surrogates and noise.
        const size_t kind = random.between(0, 4);
        // An empty text must be left out, as size() - 1 would wrap around. The cut drops at least
        // one byte and may fall inside a character or between two.
        if (kind == 0 && !utf8.empty()) utf8.resize(random.between(0, utf8.size() - 1));
        if (kind == 1)
            utf8 += random.pick<std::string>({"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                              "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFF", "\xE2\x82",
                                              "\xF0\x9F\x98"});
        // Kinds 2 to 4 share this branch, so noise is the most frequent damage. The mutations
        // range over the whole string and can also break the well-formed part in front of the
        // noise.
        if (kind >= 2) {
            Bytes noise = random.bytes(random.between(0, 24));
            utf8.append(noise.begin(), noise.end());
            // The pointer is taken after the append, which may have moved the buffer.
            auto* p = reinterpret_cast<uint8_t*>(utf8.data());
            random.mutate(p, utf8.size(), random.between(0, 3));
        }
        const std::u16string utf16 = utf8ToUtf16(utf8);
        ASSERT_TRUE(wellFormedUtf16(utf16)) << "input " << i;
        // A character of one to three bytes needs one UTF-16 unit and one of four bytes needs two,
        // so the output can have no more units than the input has bytes, even with one U+FFFD for
        // each bad byte.
        ASSERT_LE(utf16.size(), utf8.size());
        // What comes out is valid, so it survives the way back unchanged.
        ASSERT_EQ(utf8ToUtf16(utf16ToUtf8(utf16)), utf16);
    }
}

TEST(TextRobustness, AnyUtf16BecomesUtf8ThatReadsBackWithItsLoneSurrogatesReplaced) {
    Random random(0x7e303);
    for (int i = 0; i < 4000; ++i) {
        std::u16string text(random.between(0, 40), u'\0');
        // Only one in 32 of all 16-bit values is a surrogate, so they are drawn on purpose to make
        // pairs, reversed pairs and lone halves common.
        for (char16_t& c : text)
            c = random.chance(30) ? char16_t(random.between(0xD800, 0xDFFF)) : char16_t(random.next());
        ASSERT_EQ(utf8ToUtf16(utf16ToUtf8(text)), withLoneSurrogatesReplaced(text)) << "input " << i;
    }
}

TEST(TextRobustness, NameFieldsAreReadAndWrittenWithinTheirCapacity) {
    Random random(0x7e304);
    EXPECT_TRUE(fieldText(nullptr, 24).empty());
    EXPECT_FALSE(copyToField(nullptr, 24, u"x"));
    for (int i = 0; i < 3000; ++i) {
        const size_t capacity = random.pick<size_t>({0, 1, 2, 23, 24, 25, 99, 100});
        // An allocation of exactly the field, so a read past it is caught.
        std::unique_ptr<char16_t[]> field(new char16_t[std::max<size_t>(capacity, 1)]);
        // Zeros are sprinkled in at random, so some fields have several and some have none;
        // without one, the text must end at the capacity.
        for (size_t k = 0; k < capacity; ++k)
            field[k] = random.chance(4) ? u'\0' : char16_t(random.between(1, 0xFFFF));

        const std::u16string_view text = fieldText(field.get(), capacity);
        ASSERT_LE(text.size(), capacity);
        ASSERT_EQ(text.find(u'\0'), std::u16string_view::npos);
        if (text.size() < capacity) {
            ASSERT_EQ(field[text.size()], u'\0');
        }

        const std::u16string before(field.get(), capacity);
        std::u16string replacement(random.between(0, capacity + 2), u'\0');
        for (char16_t& c : replacement)
            c = char16_t(random.between(1, 0xFFFF));
        // The terminator needs a place of its own: a field of 24 takes at most 23 units, a field
        // of 1 only the empty text, and a field of 0 nothing at all.
        const bool fits = replacement.size() < capacity;
        ASSERT_EQ(copyToField(field.get(), capacity, replacement), fits);
        // A text that does not fit is refused whole, not cut short, so the field must equal the
        // copy taken before the call.
        if (!fits) {
            ASSERT_EQ(std::u16string(field.get(), capacity), before);
            continue;
        }
        ASSERT_EQ(fieldText(field.get(), capacity), replacement);
        // The bytes after the terminator keep what they held.
        for (size_t k = replacement.size() + 1; k < capacity; ++k)
            ASSERT_EQ(field[k], before[k]);
    }
}

TEST(TextRobustness, CaseFoldingOfEveryCodeUnitIsStable) {
    // The counter is wider than a code unit on purpose: a char16_t would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        const char16_t folded = foldCase(char16_t(c));
        // Folding a folded unit must change nothing, otherwise two spellings could compare
        // differently depending on how often each was folded.
        ASSERT_EQ(foldCase(folded), folded) << std::hex << c;
        const std::u16string a(1, char16_t(c));
        const std::u16string b(1, folded);
        ASSERT_TRUE(equalsIgnoreCase(a, b)) << std::hex << c;
        ASSERT_TRUE(equalsIgnoreCase(b, a)) << std::hex << c;
    }
}

TEST(TextRobustness, NumberTextsOfAnyValue) {
    Random random(0x7e305);
    for (const int64_t v : {std::numeric_limits<int64_t>::min(), int64_t(INT_MIN), int64_t(-1), int64_t(0),
                            int64_t(INT_MAX), std::numeric_limits<int64_t>::max()})
        EXPECT_EQ(utf16ToUtf8(decimalText(v)), std::to_string(v));
    for (int i = 0; i < 3000; ++i) {
        // Random bit patterns reach NaN, infinities, subnormals and exponents of every size, which
        // a random number from a plain range would hardly give.
        const auto bits = (uint64_t(random.next()) << 32) | random.next();
        const double value = std::bit_cast<double>(bits);
        // Runs from -10 to 20, well past both ends of the range 0 to 9 that the text honours.
        const int decimals = int(random.between(0, 30)) - 10;
        const std::u16string text = fixedText(value, decimals);
        ASSERT_FALSE(text.empty());
        for (const char16_t c : text)
            ASSERT_TRUE((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || (c >= u'a' && c <= u'z'));
        if (std::isfinite(value)) {
            const size_t point = text.find(u'.');
            const size_t shown = point == std::u16string::npos ? 0 : text.size() - point - 1;
            // A request for -3 decimals shows none and no point, 4 shows four and 20 shows nine.
            ASSERT_EQ(shown, size_t(std::clamp(decimals, 0, 9)));
        }
    }
    for (const int32_t v : {INT_MIN, -1, 0, 1, INT_MAX}) {
        // The product is formed in 64 bits because INT_MAX * 50 does not fit an int; the text must
        // show the full value too.
        EXPECT_EQ(utf16ToUtf8(dpiText(v)), std::to_string(int64_t(v) * 50));
        EXPECT_EQ(utf16ToUtf8(debounceText(v)), std::to_string(int64_t(v) * 2) + " MS");
        // Neither an out-of-range setting nor a lookup without entries may leave the label empty.
        EXPECT_FALSE(lightOffTimerText(v, MapTextLookup()).empty());
        EXPECT_FALSE(sleepTimerText(v, MapTextLookup()).empty());
    }
}

TEST(TextRobustness, DpiEntriesOfAnyTextStayWithinTheStages) {
    Random random(0x7e306);
    const std::vector<std::u16string> pieces = {
        u"-",     u"+",  u" ",  u"\t",  u"0",      u"9",      u"99999999999999999999",
        u"26000", u"51", u"50", u"abc", u"\uFFFD", u"\xD800", u"."};
    for (int i = 0; i < 5000; ++i) {
        std::u16string text;
        for (size_t n = random.between(0, 6); n > 0; --n)
            text += random.chance(80) ? random.pick(pieces) : std::u16string(1, char16_t(random.next()));
        const int32_t v = dpiValueFromEntry(text);
        // Entries are held in steps of 50 DPI, as dpiText shows, so 520 stands for 26000. Empty
        // text, lone signs and digits too long for 64 bits must land in this range as well.
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 520);
    }
}

// A small language file with every construct the parser meets.
const std::string kLanguage = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<texts>\n"
                              "  <text key=\"charging_text\">Charging &amp; more</text>\n"
                              "  <text key=\"add_profile_text\"><![CDATA[Profile ]]></text>\n"
                              "  <!-- a comment -->\n"
                              "  <text key=\"key_Enter\">Entr\xC3\xA9"
                              "e \xF0\x9F\x96\xB1</text>\n"
                              "  <other key=\"x\">skipped</other>\n"
                              "  <text>no key</text>\n"
                              "</texts>\n";

void expectFirstTexts(const LanguageFile& file) {
    // Three of the five elements count: the one named other and the text without a key are
    // skipped.
    EXPECT_EQ(file.size(), 3u);
    EXPECT_EQ(file.text("charging_text"), u"Charging & more");
    EXPECT_EQ(file.text("add_profile_text"), u"Profile ");
}

// Loads one candidate over a file holding kLanguage: either it loads and every text is well
// formed, or nothing changes.
void checkCandidate(LanguageFile& file, std::string_view candidate, const std::string& trace) {
    // The reload is needed each time because an accepted candidate replaces the texts. A failed
    // ASSERT leaves only this helper; the calling loop goes on.
    ASSERT_TRUE(file.loadFromString(kLanguage));
    if (file.loadFromString(candidate)) {
        // The last two keys name no text in kLanguage, so lookups that may find nothing are
        // covered too.
        for (const char* key : {"charging_text", "add_profile_text", "key_Enter", "x", ""})
            ASSERT_TRUE(wellFormedUtf16(file.text(key))) << trace;
    } else {
        SCOPED_TRACE(trace);
        expectFirstTexts(file);
    }
}

TEST(LanguageFileRobustness, TruncatedDamagedOrRandomFilesLoadOrChangeNothing) {
    Random random(0x1a401);
    LanguageFile file;
    ASSERT_TRUE(file.loadFromString(kLanguage));
    expectFirstTexts(file);

    // Each prefix is tried, from the empty one up to the file without its final newline; that last
    // one is still complete XML and may load.
    for (size_t length = 0; length < kLanguage.size(); ++length)
        checkCandidate(file, std::string_view(kLanguage).substr(0, length),
                       "cut at " + std::to_string(length));
    for (int i = 0; i < 600; ++i) {
        std::string damaged = kLanguage;
        random.mutate(reinterpret_cast<uint8_t*>(damaged.data()), damaged.size(), random.between(1, 6));
        checkCandidate(file, damaged, "damaged " + std::to_string(i));
    }
    for (int i = 0; i < 300; ++i) {
        Bytes noise = random.bytes(random.between(0, 300));
        // Byte-order marks make the parser read the rest as UTF-16 or UTF-32.
        const std::vector<Bytes> marks = {
            {}, {0xFF, 0xFE}, {0xFE, 0xFF}, {0xFF, 0xFE, 0, 0}, {0x3C, 0, 0x74, 0}};
        const Bytes& mark = random.pick(marks);
        // The mark has to come first, since an encoding is recognised by the opening bytes.
        noise.insert(noise.begin(), mark.begin(), mark.end());
        checkCandidate(file, std::string_view(reinterpret_cast<const char*>(noise.data()), noise.size()),
                       "noise " + std::to_string(i));
    }
    // Well-formed, but not a language file.
    for (const char* other : {"<texts/><texts/>", "<other><text key=\"a\">b</text></other>", "<!-- -->", ""})
        checkCandidate(file, other, other);
}

TEST(LanguageFileRobustness, PathsThatAreNoUsableFileChangeNothing) {
    Random random(0x1a402);
    TempFolder folder;
    LanguageFile file;
    ASSERT_TRUE(file.loadFromString(kLanguage));
    const std::string noise = folder.path() + "/noise.xml";
    writeBytes(noise, random.bytes(4096));
    for (const std::string& path : {folder.path(), folder.path() + "/missing.xml", std::string(), noise}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(file.loadFile(path));
        expectFirstTexts(file);
    }
    // The same object then loads a proper file, which shows that the refusals came from the paths
    // and contents and left it usable.
    const std::string good = folder.path() + "/lan.xml";
    writeBytes(good, kLanguage.data(), kLanguage.size());
    EXPECT_TRUE(file.loadFile(good));
    expectFirstTexts(file);
}

} // namespace
} // namespace velkaro::robustness
