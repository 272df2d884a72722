// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/display_rules.h"
#include "support/map_text_lookup.h"

#include <climits>
#include <gtest/gtest.h>

namespace velkaro {
namespace {

TEST(DisplayRules, DpiTextIsFiftyTimesTheStageValue) {
    EXPECT_EQ(dpiText(0), u"0");
    EXPECT_EQ(dpiText(1), u"50");
    EXPECT_EQ(dpiText(520), u"26000");
    EXPECT_EQ(dpiText(-3), u"-150");
    // Values from a hostile file show their true product instead of wrapping.
    EXPECT_EQ(dpiText(INT32_MAX), u"107374182350");
    EXPECT_EQ(dpiText(INT32_MIN), u"-107374182400");
}

TEST(DisplayRules, DpiEntryIsClampedAndTruncated) {
    const struct {
        std::u16string entry;
        int32_t value;
        std::u16string shown;
    } cases[] = {
        {u"10", 1, u"50"},
        {u"30000", 520, u"26000"},
        {u"149", 2, u"100"},
        {u"abc", 1, u"50"},
        {u"-5", 1, u"50"},
        {u"", 1, u"50"},
        {u"99999999999", 520, u"26000"},
        {u"50", 1, u"50"},
        {u"51", 1, u"50"},
        {u"100", 2, u"100"},
        {u"25999", 519, u"25950"},
        {u"26000", 520, u"26000"},
        {u"  800", 16, u"800"},
        {u"+800", 16, u"800"},
        {u"800dpi", 16, u"800"},
        {u"-99999999999999999999", 1, u"50"},
        {u"1 600", 1, u"50"},
        {u"\uFF18\uFF10\uFF10", 1, u"50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry.begin(), c.entry.end()));
        const int32_t value = dpiValueFromEntry(c.entry);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(dpiText(value), c.shown);
    }
}

TEST(DisplayRules, DebounceText) {
    EXPECT_EQ(debounceText(4), u"8 MS");
    EXPECT_EQ(debounceText(0), u"0 MS");
    EXPECT_EQ(debounceText(INT32_MIN), u"-4294967296 MS");
}

TEST(DisplayRules, TimerTextsTakeTheirWordsFromTheLookup) {
    const MapTextLookup texts({{"sleep_timer_1_text", u"Light off after "},
                               {"sleep_timer_2_text", u"min"},
                               {"sleep_timer_3_text", u"Sleep after "}});
    EXPECT_EQ(sleepTimerText(10, texts), u"Sleep after 10 min");
    EXPECT_EQ(lightOffTimerText(1, texts), u"Light off after 0.5 min");
    EXPECT_EQ(lightOffTimerText(3, texts), u"Light off after 1.5 min");
    EXPECT_EQ(lightOffTimerText(4, texts), u"Light off after 2.0 min");
    EXPECT_EQ(lightOffTimerText(INT32_MIN, texts), u"Light off after -1073741824.0 min");
    EXPECT_EQ(sleepTimerText(INT32_MIN, texts), u"Sleep after -2147483648 min");

    const MapTextLookup none;
    EXPECT_EQ(sleepTimerText(5, none), u"sleep_timer_3_text5 sleep_timer_2_text");
}

TEST(DisplayRules, ColourConversionBothWays) {
    EXPECT_EQ(displayColour({0, 0, 255, 0}), 0xFF0000FFu);
    EXPECT_EQ(displayColour({0x12, 0x34, 0x56, 0x99}), 0xFF123456u); // the fourth byte never shows

    const Colour c = storedColour(0x80ABCDEFu);
    EXPECT_EQ(c.r, 0xAB);
    EXPECT_EQ(c.g, 0xCD);
    EXPECT_EQ(c.b, 0xEF);
    EXPECT_EQ(c.zero, 0);

    for (uint32_t rgb : {0x000000u, 0xFFFFFFu, 0xFF4000u, 0x010203u}) {
        EXPECT_EQ(displayColour(storedColour(0xFF000000u | rgb)), 0xFF000000u | rgb);
    }
}

} // namespace
} // namespace velkaro
