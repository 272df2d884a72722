// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/format.h"
#include "texts/utf16.h"

#include <clocale>
#include <gtest/gtest.h>

namespace velkaro {
namespace {

// Pins down text conversion, fixed-size text fields, case folding and number formatting with
// literal inputs and exact expected results. Each test calls free functions and shares no state
// with the others, so their order does not matter. Bad input is expected to yield U+FFFD or a
// false return rather than an exception. The locale test is the exception to plain calls: it
// changes a process-wide setting and has to put it back before it ends.
TEST(Utf16, RoundTripsEveryPlane) {
    const std::u16string text = u"Profil Ä ñ Ω Ж 睡 \U0001F5B1 end";
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(text)), text);
    // U+1F5B1 is the surrogate pair D83D DDB1 in UTF-16 and must come out as one four-byte
    // sequence, not as two three-byte ones.
    EXPECT_EQ(utf16ToUtf8(u"\U0001F5B1"), "\xF0\x9F\x96\xB1");
    EXPECT_EQ(utf8ToUtf16("\xE2\x80\x94"), u"\u2014");
}

TEST(Utf16, InvalidUtf8BecomesReplacement) {
    struct Case {
        const char* utf8;
        std::u16string expected;
    } cases[] = {
        {"a\x80z", u"a\uFFFDz"},                           // stray continuation
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong slash
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},           // overlong three-byte
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\xE2\x80", u"\uFFFD"},                           // truncated at the end
        {"\xE2\x80z", u"\uFFFDz"},                         // truncated before ASCII
        {"\xFF", u"\uFFFD"},
    };
    // The number of replacements matters. E0 cannot be followed by 80, so E0 80 AF gives three
    // marks, one for each byte. E2 80 is a valid beginning that merely stops early, so it gives a
    // single mark, and the "z" after it survives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.expected);
    }
}

TEST(Utf16, LoneSurrogatesBecomeReplacement) {
    const char16_t high[] = {u'a', 0xD800, u'b', 0};
    const char16_t low[] = {0xDC00, 0};
    const char16_t endsHigh[] = {u'x', 0xDBFF, 0};
    // The literal is split because a hex escape takes in as many hex digits as follow: \xBD
    // directly before "b" would be read as \xBDb.
    EXPECT_EQ(utf16ToUtf8(high), "a\xEF\xBF\xBD"
                                 "b");
    EXPECT_EQ(utf16ToUtf8(low), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(endsHigh), "x\xEF\xBF\xBD");
}

TEST(Utf16Field, TextEndsAtTheFirstNulOrTheCapacity) {
    char16_t field[5] = {u'a', u'b', 0, u'z', u'z'};
    EXPECT_EQ(fieldText(field), u"ab");
    char16_t full[3] = {u'x', u'y', u'z'};
    EXPECT_EQ(fieldText(full), u"xyz");
    EXPECT_EQ(fieldText(nullptr, 10), u"");
}

TEST(Utf16Field, CopyKeepsTheBytesAfterTheTerminator) {
    char16_t field[6] = {u'1', u'2', u'3', u'4', u'5', u'6'};
    ASSERT_TRUE(copyToField(field, u"ab"));
    // Only "ab" and the terminator are written, to indexes 0 to 2. Indexes 3 to 5 keep '4', '5'
    // and '6', so the copy neither clears nor pads the rest of the field.
    const char16_t expected[6] = {u'a', u'b', 0, u'4', u'5', u'6'};
    EXPECT_TRUE(std::equal(std::begin(field), std::end(field), std::begin(expected)));

    ASSERT_TRUE(copyToField(field, u"abcde")); // exactly fills with the terminator
    EXPECT_EQ(field[5], 0);
    // Six letters need seven units with the terminator, and the field has six. The copy is refused
    // as a whole: the next check still reads the earlier "abcde".
    EXPECT_FALSE(copyToField(field, u"abcdef")); // no room for the terminator
    EXPECT_EQ(fieldText(field), u"abcde");
}

TEST(FoldCase, MatchesNamesAcrossScripts) {
    struct Case {
        std::u16string a, b;
        bool equal;
    } cases[] = {
        {u"Macro1", u"MACRO1", true},
        {u"Été", u"éTÉ", true},
        {u"ÿ", u"Ÿ", true},
        {u"Łódź", u"ŁÓDŹ", true},
        {u"ĳ", u"Ĳ", true},
        {u"Ľ", u"ľ", true},
        {u"ŉ", u"ŉ", true},
        {u"ſ", u"S", true},
        {u"ı", u"I", true},
        {u"İ", u"i", false},
        {u"ß", u"SS", false},
        {u"ß", u"ẞ", false},
        {u"Σίσυφος", u"ΣΊΣΥΦΟΣ", true},
        {u"ς", u"σ", true},
        {u"Привет Ёж", u"пРИВЕТ ёЖ", true},
        {u"Ѣ", u"ѣ", true},
        {u"Ӂ", u"ӂ", true},
        {u"Ԯ", u"ԯ", true},
        {u"×", u"÷", false},
        {u"a", u"b", false},
        {u"ab", u"a", false},
        {u"", u"", true},
    };
    // The false rows mark the limits of folding: one letter does not match two, as with ß and SS,
    // and dotted İ stays apart from i although dotless ı equals I.
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.a) + " / " + utf16ToUtf8(c.b));
        EXPECT_EQ(equalsIgnoreCase(c.a, c.b), c.equal);
    }
}

// The counter is wider than the 16-bit unit under test. A char16_t counter would wrap from 0xFFFF
// to 0 and the loop would not end.
TEST(FoldCase, IsIdempotentAndKeepsUpperCase) {
    // Folding is idempotent and an upper-case letter folds to itself.
    for (char32_t c = 0; c < 0x10000; ++c) {
        const char16_t u = static_cast<char16_t>(c);
        ASSERT_EQ(foldCase(foldCase(u)), foldCase(u)) << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(foldCase(u'A'), u'A');
    EXPECT_EQ(foldCase(u'Ж'), u'Ж');
    EXPECT_EQ(foldCase(u'@'), u'@');
    // The micro sign U+00B5 folds to the Greek capital Mu, U+039C, which looks like a Latin M but
    // is a different character.
    EXPECT_EQ(foldCase(u'µ'), u'Μ');
}

TEST(Format, NumbersIgnoreTheProcessLocale) {
    // A decimal comma locale must not leak into the texts; skipped silently where it is not installed.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the buffer the returned
    // pointer refers to.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(fixedText(1.5, 1), u"1.5");
    std::setlocale(LC_NUMERIC, saved.c_str());

    EXPECT_EQ(decimalText(0), u"0");
    EXPECT_EQ(decimalText(-107374182400), u"-107374182400");
    EXPECT_EQ(fixedText(0.5, 1), u"0.5");
    EXPECT_EQ(fixedText(-1073741824.0, 1), u"-1073741824.0");
    EXPECT_EQ(fixedText(2.25, 0), u"2");
    // 1e300 has 301 digits before the point; the point and one decimal make 303, so a short fixed
    // buffer would not hold the text.
    EXPECT_EQ(fixedText(1e300, 1).size(), 303u);
}

} // namespace
} // namespace velkaro
