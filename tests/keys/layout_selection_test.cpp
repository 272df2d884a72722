// SPDX-License-Identifier: GPL-3.0-or-later
#include "keys/key_names.h"
#include "platform/xkb_keyboard_layout.h"
#include "support/map_text_lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace velkaro;

namespace {

// Tests the way from a layout setting to the names shown for keys. A setting is parsed into a name
// and a variant, makeKeyboardLayout turns it into a layout or falls back to US, and nameOf asks
// that layout what a USB usage code types. Usage codes stand for places, so 0x14 reads as Q under
// US and as A under French. The later tests swap the layout inside a SwitchableKeyboardLayout, one
// of them from a second thread.
std::u16string nameOf(uint8_t keyCode, const KeyboardLayout& layout) {
    return keyNameFromUsage(keyCode, layout, MapTextLookup());
}

TEST(ParseLayoutName, AcceptsANameWithAnOptionalVariant) {
    struct Case {
        const char* setting;
        std::optional<LayoutName> expected;
    };
    const Case cases[] = {
        {"fr", LayoutName{"fr", ""}},
        {"  de\t", LayoutName{"de", ""}},
        {"de(nodeadkeys)", LayoutName{"de", "nodeadkeys"}},
        {"us:dvorak", LayoutName{"us", "dvorak"}},
        {"", std::nullopt},
        {"de()", std::nullopt},
        {"de(nodeadkeys", std::nullopt},
        {"us:", std::nullopt},
        {"../../etc/passwd", std::nullopt},
        {"us,fr", std::nullopt},
        {"fr(bépo)", std::nullopt},
        {"us(intl)x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLayoutName(c.setting), c.expected) << "'" << c.setting << "'";
}

TEST(MakeKeyboardLayout, TheSettingWinsAndAnythingUnusableFallsBackToUs) {
    struct Case {
        const char* setting;
        std::u16string nameOfUsQ; // what the US Q place types
    };
    // A bad variant drops the whole setting, not just the variant: "fr(no-such-variant)" must give
    // the US Q, where plain "fr" gives A.
    const Case cases[] = {
        {"fr", u"A"},       {"us(dvorak)", u"'"}, {"us:dvorak", u"'"},      {"de(nodeadkeys)", u"Q"},
        {nullptr, u"Q"},    {"", u"Q"},           {"no-such-layout", u"Q"}, {"fr(no-such-variant)", u"Q"},
        {"fr/../de", u"Q"},
    };
    for (const Case& c : cases) {
        const auto layout = makeKeyboardLayout(c.setting, nullptr);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(nameOf(0x14, *layout), c.nameOfUsQ) << (c.setting ? c.setting : "(unset)");
    }
}

TEST(MakeKeyboardLayout, AnUnreachableDisplayFallsBackToUs) {
    // With no setting the display is the next source, and when that cannot be reached the result
    // is still a layout, not null. fromXServer itself does return null.
    const auto layout = makeKeyboardLayout(nullptr, ":4093");
    EXPECT_EQ(nameOf(0x14, *layout), u"Q");
    EXPECT_EQ(XkbKeyboardLayout::fromXServer(":4093"), nullptr);
    EXPECT_EQ(XkbKeyboardLayout::fromXServer(""), nullptr);
}

TEST(SwitchableKeyboardLayout, SwitchingChangesNamesButNotStoredCodes) {
    SwitchableKeyboardLayout active(makeKeyboardLayout("fr", nullptr));
    // Recording the key that types A on AZERTY stores its place, the US Q place.
    const uint8_t stored = usageFromVirtualKey(0x41, active).keyCode;
    ASSERT_EQ(stored, 0x14);
    EXPECT_EQ(nameOf(stored, active), u"A");

    active.set(makeKeyboardLayout("us", nullptr));
    EXPECT_EQ(stored, 0x14);
    EXPECT_EQ(nameOf(stored, active), u"Q");
    EXPECT_EQ(usageFromVirtualKey(0x41, active).keyCode, 0x04);

    active.set(nullptr); // ignored: the layout in place stays
    EXPECT_EQ(nameOf(stored, active), u"Q");
}

TEST(SwitchableKeyboardLayout, StartsAsUsWithoutALayout) {
    SwitchableKeyboardLayout active(nullptr);
    EXPECT_EQ(nameOf(0x04, active), u"A");
    EXPECT_EQ(nameOf(0x33, active), u";");
}

} // namespace

namespace {

TEST(XkbKeyboardLayout, TakesTheRequestedGroupOfAKeymap) {
    // Without the environment's default names, the keymap depends only on the names given below.
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
    ASSERT_TRUE(context);
    // Layouts and variants pair up by position, so the lone comma gives both "us" and "de" an
    // empty variant.
    const xkb_rule_names names{"evdev", "pc105", "us,de", ",", ""};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
    ASSERT_TRUE(keymap);
    struct Case {
        xkb_layout_index_t group;
        std::u16string nameOfUsY;
    };
    // The keymap has groups 0 and 1 only. Group 7 must act as group 0; wrapping it (7 mod 2 = 1)
    // would give the German Z.
    for (const Case& c : {Case{0, u"Y"}, Case{1, u"Z"}, Case{7, u"Y"}}) {
        const auto layout = XkbKeyboardLayout::fromKeymap(keymap.get(), c.group);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(nameOf(0x1C, *layout), c.nameOfUsY) << "group " << c.group;
    }
    EXPECT_EQ(XkbKeyboardLayout::fromKeymap(nullptr, 0), nullptr);
}

} // namespace

namespace {

// The user-interface thread names keys while a layout switch lands from elsewhere: every name
// must come whole from one layout or the other.
TEST(SwitchableKeyboardLayout, SwitchWhileNamingIsSafe) {
    const auto us = makeKeyboardLayout("us", nullptr);
    const auto fr = makeKeyboardLayout("fr", nullptr);
    SwitchableKeyboardLayout active(us);
    std::thread switcher([&] {
        for (int i = 0; i < 2000; ++i)
            active.set(i % 2 == 0 ? fr : us);
    });
    const MapTextLookup texts;
    int odd = 0;
    for (int i = 0; i < 2000; ++i) {
        // The layout is fetched once per name, so a switch during the call must not mix two
        // layouts.
        const std::u16string name = keyNameFromUsage(0x14, *active.current(), texts);
        if (name != u"Q" && name != u"A") ++odd;
    }
    switcher.join();
    EXPECT_EQ(odd, 0);
    // The switcher's last round is i = 1999, which is odd and sets US, so after the join the name
    // must be Q.
    EXPECT_EQ(keyNameFromUsage(0x14, active, texts), u"Q");
}

} // namespace
