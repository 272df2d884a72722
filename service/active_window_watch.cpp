// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/active_window_watch.h"

#include "texts/utf16.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace velkaro {

namespace {

// A property as bytes (format 8) or 32-bit words (format 32); empty when missing.
struct Property {
    uint8_t format = 0;
    std::string bytes;
};

// Waits for the server's reply, so each call costs a round trip. longs limits the read in units of
// 4 bytes: 1 gives a single word, 128 at most 512 bytes, and anything longer is cut. When the
// property exists with another type than the one asked for, X reports its format but sends no
// bytes, so the format alone does not prove there is data.
Property readProperty(xcb_connection_t* c, uint32_t window, uint32_t property, uint32_t type,
                      uint32_t longs) {
    Property out;
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, window, property, type, 0, longs);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply) return out;
    out.format = reply->format;
    const int length = xcb_get_property_value_length(reply);
    // The value lies inside the reply, so it is copied out before the free.
    if (length > 0) out.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)), size_t(length));
    std::free(reply);
    return out;
}

// 0 covers a property that is missing, of another format or too short; callers take it as no
// window or no process.
uint32_t firstWord(const Property& p) {
    if (p.format != 32 || p.bytes.size() < 4) return 0;
    uint32_t v;
    std::memcpy(&v, p.bytes.data(), 4);
    return v;
}

std::u16string fromLatin1(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

} // namespace

ActiveWindowWatch::ActiveWindowWatch() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        // xcb_connect returns an object even when it fails, and that has to be released too.
        // connection_ then stays null, which identity(), openWindows() and the destructor test
        // for.
        if (c) xcb_disconnect(c);
        return;
    }
    connection_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    root_ = it.data->root;
    activeAtom_ = atom("_NET_ACTIVE_WINDOW");
    pidAtom_ = atom("_NET_WM_PID");
    clientListAtom_ = atom("_NET_CLIENT_LIST");
    nameAtom_ = atom("_NET_WM_NAME");
    utf8Atom_ = atom("UTF8_STRING");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Events are asked for before the first read below, so a change that falls between the two
    // still arrives as an event.
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    readActiveWindow();
}

ActiveWindowWatch::~ActiveWindowWatch() {
    // The notifier watches the descriptor that xcb_disconnect closes, so it goes first.
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
}

// Creates the atom if the server does not have it yet, so the names are valid even before a window
// manager has used them. Gives 0 when the request fails.
uint32_t ActiveWindowWatch::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t a = reply ? reply->atom : 0;
    std::free(reply);
    return a;
}

void ActiveWindowWatch::readEvents() {
    bool activeChanged = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
        // The top bit only marks events sent by another client: 0x1C and 0x9C are both a property
        // change.
        if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (p->window == root_ && p->atom == activeAtom_) activeChanged = true;
        }
        std::free(e);
    }
    // A null from the poll means either an empty queue or a lost connection; this check tells them
    // apart.
    if (xcb_connection_has_error(connection_)) {
        // The X server went: nothing more will come.
        notifier_.reset();
        if (available_) emit availableChanged(available_ = false);
        return;
    }
    if (activeChanged) readActiveWindow();
}

void ActiveWindowWatch::readActiveWindow() {
    // Any type: some window managers and tools write it as CARDINAL.
    const Property p = readProperty(connection_, root_, activeAtom_, XCB_GET_PROPERTY_TYPE_ANY, 1);
    const bool nowAvailable = p.format == 32;
    // Assigned inside the call, so a slot that asks available() already sees the new state.
    if (nowAvailable != available_) emit availableChanged(available_ = nowAvailable);
    const uint32_t window = firstWord(p);
    // Window 0 means nothing is active and leaves lastActive_ alone: the sequence A, 0, A is
    // reported once.
    if (!nowAvailable || window == 0 || window == lastActive_) return;
    lastActive_ = window;
    emit activeWindowChanged(identity(window));
}

WindowIdentity ActiveWindowWatch::identity(uint32_t window) {
    WindowIdentity id;
    if (!connection_ || window == 0) return id;
    const Property wmClass = readProperty(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 128);
    if (wmClass.format == 8) {
        const std::string& b = wmClass.bytes;
        // WM_CLASS holds two terminated strings, instance then class: "code\0Code\0" gives "code"
        // and "Code". Without a terminator the whole value becomes the instance.
        const size_t nul = b.find('\0');
        id.instance = fromLatin1(std::string_view(b).substr(0, nul));
        if (nul != std::string::npos) {
            std::string rest = b.substr(nul + 1);
            if (const size_t end = rest.find('\0'); end != std::string::npos) rest.resize(end);
            id.className = fromLatin1(rest);
        }
    }
    const uint32_t pid = firstWord(readProperty(connection_, window, pidAtom_, XCB_ATOM_CARDINAL, 1));
    if (pid > 0) {
        char target[PATH_MAX];
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        // readlink adds no terminator, so n is the only length. It fails when the process is gone
        // or may not be inspected, and the executable stays empty.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0) {
            std::string path(target, size_t(n));
            // A program replaced while it runs still names its old file.
            if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
            // Only the file name is kept: "/usr/bin/foo" gives "foo".
            id.executable = utf8ToUtf16(path.substr(path.rfind('/') + 1));
        }
    }
    return id;
}

std::vector<OpenWindow> ActiveWindowWatch::openWindows() {
    std::vector<OpenWindow> out;
    if (!connection_) return out;
    const Property list = readProperty(connection_, root_, clientListAtom_, XCB_ATOM_WINDOW, 1024);
    if (list.format != 32) return out;
    // Four bytes per window id; the read above stops at 1024 ids.
    for (size_t i = 0; i + 4 <= list.bytes.size(); i += 4) {
        OpenWindow w;
        std::memcpy(&w.id, list.bytes.data() + i, 4);
        w.identity = identity(w.id);
        const Property title = readProperty(connection_, w.id, nameAtom_, utf8Atom_, 256);
        w.title = title.format == 8 ? utf8ToUtf16(title.bytes) : std::u16string();
        out.push_back(std::move(w));
    }
    return out;
}

} // namespace velkaro
