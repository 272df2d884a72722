// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/map_text_lookup.h"
#include "support/test_paths.h"
#include "texts/language_file.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace velkaro {
namespace {

std::string fixture(const char* name) {
    return test_paths::source(std::string("tests/texts/fixtures/") + name);
}

TEST(LanguageFile, LoadsKeysWithSpacesAndSymbols) {
    LanguageFile file;
    ASSERT_TRUE(file.loadFile(fixture("lan_small.xml")));
    EXPECT_EQ(file.text("key_Print Scr"), u"Print Screen");
    EXPECT_EQ(file.text("key_\\"), u"\\ |");
    EXPECT_EQ(file.text("Kana/Roma"), u"Kana/Romaji");
    EXPECT_EQ(file.text("amp_text"), u"Cut & paste <now>");
    EXPECT_EQ(file.text("unicode_text"), u"Schlafmodus nach Ä — 睡眠");
    EXPECT_TRUE(file.contains("empty_text"));
    EXPECT_EQ(file.text("empty_text"), u"");
}

TEST(LanguageFile, FirstDefinitionWinsAndStrayElementsAreSkipped) {
    LanguageFile file;
    ASSERT_TRUE(file.loadFile(fixture("lan_small.xml")));
    EXPECT_EQ(file.text("mouse_name_text"), u"Velkaro");
    EXPECT_FALSE(file.contains("other_text"));
    EXPECT_EQ(file.size(), 8u);
}

TEST(LanguageFile, MissingKeyGivesTheKey) {
    LanguageFile file;
    ASSERT_TRUE(file.loadFile(fixture("lan_small.xml")));
    EXPECT_FALSE(file.contains("no_such_text"));
    EXPECT_EQ(file.text("no_such_text"), u"no_such_text");
    EXPECT_EQ(file.text("key_Ä"), u"key_Ä");
    EXPECT_EQ(LanguageFile().text(""), u"");
}

TEST(LanguageFile, FailedLoadKeepsThePreviousTexts) {
    LanguageFile file;
    ASSERT_TRUE(file.loadFromString(R"(<texts><text key="a_text">old</text></texts>)"));

    const char* broken[] = {
        "",
        "<texts><text key=\"a_text\">new</text>",             // unclosed root
        "<texts><text key=\"a_text\">new</txt></texts>",      // mismatched tag
        "<strings><text key=\"a_text\">new</text></strings>", // wrong root
        "just words",
        "<texts><text key=\"x\">1</text></texts><texts/>", // two roots
    };
    for (const char* xml : broken) {
        SCOPED_TRACE(xml);
        EXPECT_FALSE(file.loadFromString(xml));
        EXPECT_EQ(file.size(), 1u);
        EXPECT_EQ(file.text("a_text"), u"old");
    }
    EXPECT_FALSE(file.loadFile(fixture("lan_truncated.xml")));
    EXPECT_FALSE(file.loadFile(fixture("does_not_exist.xml")));
    EXPECT_FALSE(file.loadFile(fixture(""))); // a folder
    EXPECT_EQ(file.text("a_text"), u"old");
    EXPECT_FALSE(file.contains("b_text"));
}

TEST(LanguageFile, SuccessfulLoadReplacesEverything) {
    LanguageFile file;
    ASSERT_TRUE(file.loadFromString(R"(<texts><text key="a_text">A</text></texts>)"));
    ASSERT_TRUE(file.loadFromString(R"(<texts><text key="b_text">B</text></texts>)"));
    EXPECT_FALSE(file.contains("a_text"));
    EXPECT_EQ(file.text("b_text"), u"B");
    ASSERT_TRUE(file.loadFromString("<texts/>"));
    EXPECT_EQ(file.size(), 0u);
}

TEST(LanguageFile, HostileBytesDoNotBreakTheParser) {
    LanguageFile file;
    // Invalid UTF-8 in a text becomes replacement characters instead of failing the whole file.
    EXPECT_TRUE(file.loadFromString("<texts><text key=\"bad_text\">a\xff\xfe"
                                    "b</text></texts>"));
    EXPECT_EQ(file.text("bad_text"), u"a\uFFFD\uFFFDb");
    EXPECT_FALSE(file.loadFromString(std::string(20000, '<')));

    // Deep nesting is skipped, not recursed into, and the texts around it still load.
    std::string nested = "<texts>";
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    for (int i = 0; i < 100000; ++i)
        nested += "</a>";
    nested += "<text key=\"after_text\">after</text></texts>";
    ASSERT_TRUE(file.loadFromString(nested));
    EXPECT_EQ(file.text("after_text"), u"after");
    EXPECT_EQ(file.size(), 1u);
}

TEST(MapTextLookup, MissingKeyGivesTheKey) {
    MapTextLookup texts({{"a_text", u"A"}});
    texts.set("b_text", u"B");
    EXPECT_EQ(texts.text("a_text"), u"A");
    EXPECT_EQ(texts.text("b_text"), u"B");
    EXPECT_EQ(texts.text("key_Print Scr"), u"key_Print Scr");
}

} // namespace
} // namespace velkaro
