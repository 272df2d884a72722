// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/unique_names.h"

#include "store_fixture.h"

namespace velkaro::test {
namespace {

std::vector<MacroRecord> macroList(std::initializer_list<std::u16string_view> names) {
    std::vector<MacroRecord> list;
    for (auto name : names)
        list.push_back(namedMacro(name));
    return list;
}

TEST(FindName, ComparesTheWholeNameIgnoringCase) {
    const auto list = macroList({u"Jump", u"Reload"});
    EXPECT_TRUE(findName(list, u"jump"));
    EXPECT_TRUE(findName(list, u"RELOAD"));
    EXPECT_FALSE(findName(list, u"Jum"));
    EXPECT_FALSE(findName(list, u"Jumps"));
    EXPECT_FALSE(findName(std::vector<MacroRecord>{}, u""));
}

struct UniqueCase {
    std::vector<std::u16string_view> existing;
    std::u16string_view base;
    std::u16string_view expected;
};

TEST(MakeUniqueName, CountsUpFromOneUntilFree) {
    const UniqueCase cases[] = {
        {{}, u"Macro1", u"Macro1"},
        {{u"Other"}, u"Macro1", u"Macro1"},
        {{u"macro1"}, u"Macro1", u"Macro1_1"},
        {{u"Macro1", u"MACRO1_1"}, u"Macro1", u"Macro1_2"},
        {{u"A", u"A_1", u"A_2", u"A_3", u"A_4", u"A_5", u"A_6", u"A_7", u"A_8", u"A_9"}, u"A", u"A_10"},
        {{u"A", u"A_2"}, u"A", u"A_1"},
        {{u""}, u"", u"_1"},
    };
    for (const auto& c : cases) {
        std::vector<MacroRecord> list;
        for (auto name : c.existing)
            list.push_back(namedMacro(name));
        EXPECT_EQ(makeUniqueName(list, c.base, kMacroNameCapacity), c.expected) << utf16ToUtf8(c.base);
    }
}

TEST(MakeUniqueName, LongBasesAreShortenedBeforeTheSuffixSoTheResultFits) {
    const std::u16string base23(23, u'x'); // exactly fills a macro name
    std::vector<MacroRecord> list = macroList({base23});
    const std::u16string first = makeUniqueName(list, base23, kMacroNameCapacity);
    EXPECT_EQ(first, std::u16string(21, u'x') + u"_1");
    list.push_back(namedMacro(first));
    EXPECT_EQ(makeUniqueName(list, base23, kMacroNameCapacity), std::u16string(21, u'x') + u"_2");

    // A base longer than the field is cut to fit even without a suffix.
    EXPECT_EQ(makeUniqueName(std::vector<MacroRecord>{}, std::u16string(30, u'y'), kMacroNameCapacity),
              std::u16string(23, u'y'));

    // Profiles: 99 units.
    std::vector<ProfileRecord> profiles{namedProfile(std::u16string(99, u'p'))};
    const std::u16string name = makeUniqueName(profiles, std::u16string(99, u'P'), kProfileNameCapacity);
    EXPECT_EQ(name, std::u16string(97, u'P') + u"_1");
}

TEST(MakeUniqueName, SuffixesOfMoreDigitsShortenFurtherAndStayUnique) {
    const std::u16string base(23, u'z');
    std::vector<MacroRecord> list = macroList({base});
    for (int i = 0; i < 12; ++i) {
        const std::u16string name = makeUniqueName(list, base, kMacroNameCapacity);
        ASSERT_LE(name.size(), 23u);
        ASSERT_FALSE(findName(list, name)) << utf16ToUtf8(name);
        list.push_back(namedMacro(name));
    }
    EXPECT_EQ(fieldText(list.back().name), std::u16string(20, u'z') + u"_12");
}

TEST(MakeUniqueName, NeverCutsASurrogatePairInHalf) {
    // 22 units of text, then a character outside the BMP that straddles the cut for "_1".
    std::u16string base = std::u16string(20, u'a') + u"\U0001F600" + u"b";
    std::vector<MacroRecord> list{namedMacro(base)};
    const std::u16string name = makeUniqueName(list, base, kMacroNameCapacity);
    EXPECT_EQ(name, std::u16string(20, u'a') + u"_1");
}

} // namespace
} // namespace velkaro::test
