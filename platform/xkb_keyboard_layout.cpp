// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/xkb_keyboard_layout.h"

#include <cstdlib>
#include <utility>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

namespace velkaro {

namespace {

using ContextPtr = std::unique_ptr<xkb_context, decltype(&xkb_context_unref)>;
using KeymapPtr = std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>;
using StatePtr = std::unique_ptr<xkb_state, decltype(&xkb_state_unref)>;

// Makes the context that fromName and fromXServer compile keymaps in. It is null when xkbcommon
// cannot create one, and both callers check for that.
ContextPtr newContext() {
    // The names come from us alone, not from the XKB_DEFAULT_* variables.
    ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
    // A layout that does not compile is an ordinary outcome here, reported by a null result, so
    // xkbcommon's lesser messages are held back.
    if (context) xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    return context;
}

// The ASCII ranges are spelled out so the answer does not change with the locale. A comma is
// refused too: XKB rule names use it to list several layouts, and fromName asks for one.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isName(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!isNameChar(c)) return false;
    }
    return true;
}

// Takes off spaces and tabs only. A line break stays and then fails isName.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The accent a dead key puts on the next letter, as a character of its own.
char32_t deadKeyCharacter(xkb_keysym_t sym) {
    // These are spacing characters, not combining marks, so each can be shown without a base
    // letter. 0 tells charactersOf that the keysym adds nothing.
    switch (sym) {
    case XKB_KEY_dead_grave:
        return U'`';
    case XKB_KEY_dead_acute:
        return U'\u00B4';
    case XKB_KEY_dead_circumflex:
        return U'^';
    case XKB_KEY_dead_tilde:
        return U'~';
    case XKB_KEY_dead_macron:
        return U'\u00AF';
    case XKB_KEY_dead_breve:
        return U'\u02D8';
    case XKB_KEY_dead_abovedot:
        return U'\u02D9';
    case XKB_KEY_dead_diaeresis:
        return U'\u00A8';
    case XKB_KEY_dead_abovering:
        return U'\u02DA';
    case XKB_KEY_dead_doubleacute:
        return U'\u02DD';
    case XKB_KEY_dead_caron:
        return U'\u02C7';
    case XKB_KEY_dead_cedilla:
        return U'\u00B8';
    case XKB_KEY_dead_ogonek:
        return U'\u02DB';
    case XKB_KEY_dead_iota:
        return U'\u037A';
    default:
        return 0;
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(char16_t(c));
    } else if (c <= 0x10FFFF) {
        // Past U+FFFF a character needs a surrogate pair. U+1F600 leaves 0xF600, whose upper ten
        // bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

std::u16string charactersOf(xkb_state* state, xkb_keycode_t key) {
    const xkb_keysym_t* syms = nullptr;
    // One key may yield several keysyms, or none, which leaves the string empty. The array belongs
    // to xkbcommon and must not be freed.
    const int count = xkb_state_key_get_syms(state, key, &syms);
    std::u16string out;
    for (int i = 0; i < count; ++i) {
        char32_t c = xkb_keysym_to_utf32(syms[i]);
        // Dead keys have no Unicode value in xkbcommon and come back as 0, so they get a second
        // lookup before the keysym is dropped.
        if (c == 0) c = deadKeyCharacter(syms[i]);
        // Enter, Tab, Escape and the like have names of their own; their control codes show nothing.
        if (c != 0 && !isControl(c) && !(c >= 0xD800 && c <= 0xDFFF)) appendUtf16(out, c);
    }
    return out;
}

} // namespace

std::optional<LayoutName> parseLayoutName(std::string_view setting) {
    setting = trim(setting);
    LayoutName name;
    std::string_view variant;
    if (const size_t open = setting.find('('); open != std::string_view::npos) {
        // Since '(' was found, the text is not empty and back() is valid. With ')' last, the
        // length below cannot wrap: "de(nodeadkeys)" has 14 characters and '(' at 2, so 14 - 2 - 2
        // = 10 are taken.
        if (setting.back() != ')') return std::nullopt;
        variant = setting.substr(open + 1, setting.size() - open - 2);
        setting = setting.substr(0, open);
        // Brackets or a colon promise a variant, so "de()" and "de:" are refused rather than read
        // as plain "de".
        if (!isName(variant)) return std::nullopt;
    } else if (const size_t colon = setting.find(':'); colon != std::string_view::npos) {
        variant = setting.substr(colon + 1);
        setting = setting.substr(0, colon);
        if (!isName(variant)) return std::nullopt;
    }
    if (!isName(setting)) return std::nullopt;
    name.layout = std::string(setting);
    name.variant = std::string(variant);
    return name;
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromKeymap(xkb_keymap* keymap,
                                                                 xkb_layout_index_t layout) {
    if (keymap == nullptr) return nullptr;
    // A group the keymap does not have falls back to the first one. Characters and virtual keys
    // below must both use this corrected index to describe the same layout.
    if (layout >= xkb_keymap_num_layouts(keymap)) layout = 0;
    StatePtr state(xkb_state_new(keymap), &xkb_state_unref);
    if (!state) return nullptr;
    // The three zeros after the state are the modifier masks, and the last argument locks the
    // layout. The characters are therefore those typed with no modifier held.
    xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, layout);
    Characters chars;
    for (uint32_t e = 0; e < kEvdevCodeCount; ++e)
        chars[e] = charactersOf(state.get(), e + kXKeyCodeOffset);
    return std::make_unique<XkbKeyboardLayout>(virtualKeysForLayout(keysymsForKeymap(keymap, layout)),
                                               std::move(chars));
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromName(const LayoutName& name) {
    // Checked again because a LayoutName can be filled in without parseLayoutName, as
    // makeKeyboardLayout does for "us".
    if (!isName(name.layout) || (!name.variant.empty() && !isName(name.variant))) return nullptr;
    ContextPtr context = newContext();
    if (!context) return nullptr;
    const xkb_rule_names names{"evdev", "pc105", name.layout.c_str(), name.variant.c_str(), ""};
    KeymapPtr keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
                     &xkb_keymap_unref);
    // A failed compile leaves keymap null, which fromKeymap turns into a null result. Only one
    // layout was asked for, so its index is 0.
    return fromKeymap(keymap.get(), 0);
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromXServer(const char* display) {
    if (display == nullptr) display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return nullptr;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(display, nullptr),
                                                                            &xcb_disconnect);
    // xcb_connect hands back a connection object even when it fails, so the error has to be asked
    // for. The deleter disconnects on every return path.
    if (!connection || xcb_connection_has_error(connection.get()) != 0) return nullptr;
    // The XKB extension must be set up on this connection before the keyboard device, its keymap
    // or its state can be queried.
    if (!xkb_x11_setup_xkb_extension(connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                     nullptr, nullptr, nullptr, nullptr)) {
        return nullptr;
    }
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection.get());
    if (device < 0) return nullptr;
    ContextPtr context = newContext();
    if (!context) return nullptr;
    KeymapPtr keymap(
        xkb_x11_keymap_new_from_device(context.get(), connection.get(), device, XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!keymap) return nullptr;
    StatePtr state(xkb_x11_state_new_from_device(keymap.get(), connection.get(), device), &xkb_state_unref);
    // The server's state is used only to learn the active group. fromKeymap makes a fresh state,
    // so Caps Lock or a held Shift does not change the recorded characters. Without a state the
    // first group is taken.
    const xkb_layout_index_t group =
        state ? xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE) : 0;
    return fromKeymap(keymap.get(), group);
}

std::shared_ptr<const KeyboardLayout> makeKeyboardLayout(const char* setting, const char* display) {
    if (setting != nullptr && *setting != '\0') {
        // A setting that does not parse, or names a layout that cannot be compiled, is not an
        // error: control falls through to the next source.
        if (const std::optional<LayoutName> name = parseLayoutName(setting)) {
            if (auto layout = XkbKeyboardLayout::fromName(*name)) return layout;
        }
    }
    // Tested here because fromXServer would replace a null display with $DISPLAY, while a null
    // here means not to ask a server.
    if (display != nullptr && *display != '\0') {
        if (auto layout = XkbKeyboardLayout::fromXServer(display)) return layout;
    }
    if (auto layout = XkbKeyboardLayout::fromName({"us", ""})) return layout;
    // Reached when even "us" cannot be compiled. The fixed table keeps the result from being null.
    return fixedUsKeyboardLayout();
}

std::shared_ptr<const KeyboardLayout> makeKeyboardLayoutFromEnvironment() {
    return makeKeyboardLayout(std::getenv("VELKARO_KEYBOARD_LAYOUT"), std::getenv("DISPLAY"));
}

} // namespace velkaro
