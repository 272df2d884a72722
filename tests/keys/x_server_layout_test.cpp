// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the layout of a running X server: a private Xvfb is started for these tests, and they
// are skipped where Xvfb is not installed.

#include "common/x_test_server.h"
#include "keys/key_names.h"
#include "platform/xkb_keyboard_layout.h"
#include "support/map_text_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
// The XKB protocol header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

using namespace velkaro;

namespace {

using velkaro::testing::findProgram;

class XServerLayout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new velkaro::testing::XTestServer;
        if (velkaro::testing::XTestServer::installed()) server_->start();
        display_ = server_->display();
    }

    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        display_.clear();
    }

    void SetUp() override {
        if (!velkaro::testing::XTestServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    }

    static bool setLayout(const std::string& layouts) {
        const std::string setxkbmap = findProgram("setxkbmap");
        return !setxkbmap.empty() &&
               velkaro::testing::runToCompletion({setxkbmap, "-display", display_, "-layout", layouts});
    }

    static std::string serverLayoutName(xkb_layout_index_t group) {
        std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(display_.c_str(), nullptr),
                                                                       &xcb_disconnect);
        if (xcb_connection_has_error(c.get()) != 0 ||
            !xkb_x11_setup_xkb_extension(c.get(), 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr,
                                         nullptr, nullptr, nullptr)) {
            return {};
        }
        std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
            xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
        std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
            xkb_x11_keymap_new_from_device(context.get(), c.get(),
                                           xkb_x11_get_core_keyboard_device_id(c.get()),
                                           XKB_KEYMAP_COMPILE_NO_FLAGS),
            &xkb_keymap_unref);
        const char* name = keymap ? xkb_keymap_layout_get_name(keymap.get(), group) : nullptr;
        return name != nullptr ? name : "";
    }

    // Locks the server's keyboard in the given group, as a layout switch of the desktop does.
    static bool lockGroup(uint8_t group) {
        std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(display_.c_str(), nullptr),
                                                                       &xcb_disconnect);
        if (xcb_connection_has_error(c.get()) != 0) return false;
        std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&free)> use(
            xcb_xkb_use_extension_reply(c.get(), xcb_xkb_use_extension(c.get(), 1, 0), nullptr), &free);
        if (!use || !use->supported) return false;
        const xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(
            c.get(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, xcb_xkb_group_t(group), 0, 0, 0);
        std::unique_ptr<xcb_generic_error_t, decltype(&free)> error(xcb_request_check(c.get(), cookie),
                                                                    &free);
        return !error;
    }

    static std::u16string nameOf(uint8_t keyCode, const KeyboardLayout& layout) {
        return keyNameFromUsage(keyCode, layout, MapTextLookup());
    }

    static inline velkaro::testing::XTestServer* server_ = nullptr;
    static inline std::string display_;
};

TEST_F(XServerLayout, ReadsTheServersKeymapAndTheSettingWinsOverIt) {
    // A fresh Xvfb runs the US layout.
    const auto server = XkbKeyboardLayout::fromXServer(display_.c_str());
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(nameOf(0x04, *server), u"A");
    EXPECT_EQ(nameOf(0x33, *server), u";");
    EXPECT_EQ(usageFromVirtualKey(0x41, *server).keyCode, 0x04);
    EXPECT_EQ(server->virtualKeyForXKeyCode(38), 'A');
    EXPECT_EQ(server->virtualKeys(), fixedUsKeyboardLayout()->virtualKeys());

    EXPECT_EQ(nameOf(0x04, *makeKeyboardLayout(nullptr, display_.c_str())), u"A");
    EXPECT_EQ(nameOf(0x04, *makeKeyboardLayout("fr", display_.c_str())), u"Q");
    EXPECT_EQ(nameOf(0x1C, *makeKeyboardLayout("de", display_.c_str())), u"Z");
}

// The suite's Xvfb runs with -noreset: one that starts over when its last client leaves would drop
// setxkbmap's keymap right after setting it. A server that still keeps its old keymap cannot show
// the switch; there the test is skipped.
TEST_F(XServerLayout, FollowsALayoutSwitchOnTheServer) {
    ASSERT_TRUE(setLayout("us,de") || findProgram("setxkbmap").empty());
    if (serverLayoutName(1).empty()) GTEST_SKIP() << "this X server keeps its keymap";

    ASSERT_TRUE(lockGroup(1));
    SwitchableKeyboardLayout active(makeKeyboardLayout(nullptr, display_.c_str()));
    EXPECT_EQ(nameOf(0x1C, active), u"Z");
    const uint8_t stored = usageFromVirtualKey('Z', active).keyCode;
    EXPECT_EQ(stored, 0x1C);

    ASSERT_TRUE(lockGroup(0));
    active.set(makeKeyboardLayout(nullptr, display_.c_str()));
    EXPECT_EQ(stored, 0x1C);
    EXPECT_EQ(nameOf(stored, active), u"Y");
    // The setting still wins over the server's layout.
    EXPECT_EQ(nameOf(0x04, *makeKeyboardLayout("fr", display_.c_str())), u"Q");
}

} // namespace
