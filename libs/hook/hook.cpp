// SPDX-License-Identifier: GPL-3.0-or-later
// The seven entry points of libHook.so. Input is read as XInput2 raw events, which the X server
// sends to every client that selects them on the root window, whichever window has the focus or a
// grab; a connection and a thread of the library's own read them while the hook is installed.

#include "libs/hook/raw_input.h"
#include "platform/keyboard_layout.h"
#include "platform/window_messages.h"
#include "platform/xkb_keyboard_layout.h"
#include "velkaro/hook_api.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#define VELKARO_HOOK_EXPORT extern "C" __attribute__((visibility("default")))

VELKARO_HOOK_EXPORT void installmousehook(void);
VELKARO_HOOK_EXPORT void removemousehook(void);
VELKARO_HOOK_EXPORT void enablemousehook(int32_t on);
VELKARO_HOOK_EXPORT void installhook(const VelkaroPostTarget* target);
VELKARO_HOOK_EXPORT void removehook(void);
VELKARO_HOOK_EXPORT void enablehook(int32_t on);
VELKARO_HOOK_EXPORT void mousewheelenable(int32_t on);

static_assert(std::is_same_v<decltype(&installmousehook), VelkaroInstallMouseHook>);
static_assert(std::is_same_v<decltype(&removemousehook), VelkaroRemoveMouseHook>);
static_assert(std::is_same_v<decltype(&enablemousehook), VelkaroEnableMouseHook>);
static_assert(std::is_same_v<decltype(&installhook), VelkaroInstallHook>);
static_assert(std::is_same_v<decltype(&removehook), VelkaroRemoveHook>);
static_assert(std::is_same_v<decltype(&enablehook), VelkaroEnableHook>);
static_assert(std::is_same_v<decltype(&mousewheelenable), VelkaroMouseWheelEnable>);

namespace {

using namespace velkaro;

// The library's whole state. Nothing in it has a destructor, so unloading the library or ending
// the process runs no code of ours but stopAtUnload below.
struct HookState {
    // Serialises installhook and removehook; held while the thread is joined.
    std::mutex control;
    // Guards what a post reads, and is held across each post, so that once enablehook(0) or
    // removehook has returned nothing more is posted.
    std::mutex posting;
    VelkaroPostTarget target{};
    bool enabled = false;
    // Off until enablemousehook(1), which only a recording sends (once the pointer has left the
    // record button) and whose stop sends 0 again. The key capture and the shortcut dialog read
    // every post as a virtual key, so the click that ends them must not reach them.
    bool mouseEnabled = false;

    // The reader, under `control`.
    bool reading = false;
    pthread_t thread{};
    Display* display = nullptr;
    int wakeFd = -1;
};

constinit HookState state;
static_assert(std::is_trivially_destructible_v<HookState>);

struct ReaderStart {
    Display* display = nullptr;
    int xinputOpcode = 0;
    int wakeFd = -1;
    std::string layoutSetting;
};

// The virtual keys of the layout the key names use: the VELKARO_KEYBOARD_LAYOUT setting, else the
// server's own layout.
EvdevVirtualKeys virtualKeysFor(const std::string& setting, Display* display) {
    std::shared_ptr<const TableKeyboardLayout> layout = std::dynamic_pointer_cast<const TableKeyboardLayout>(
        makeKeyboardLayout(setting.empty() ? nullptr : setting.c_str(), DisplayString(display)));
    return (layout ? layout : fixedUsKeyboardLayout())->virtualKeys();
}

// eventTime: the X server's time of the raw event, in milliseconds.
void deliver(const hook::HookPost& post, uint32_t eventTime) {
    std::lock_guard lock(state.posting);
    if (!state.enabled || state.target.post == nullptr) return;
    if (post.mouseButton && !state.mouseEnabled) return;
    if (state.target.postTimed != nullptr)
        state.target.postTimed(state.target.context, WM_HOOK_INPUT, post.wParam, post.lParam, eventTime);
    else
        state.target.post(state.target.context, WM_HOOK_INPUT, post.wParam, post.lParam);
}

void handleEvent(Display* display, int xinputOpcode, XEvent& event, const EvdevVirtualKeys& keys) {
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != xinputOpcode) return;
    if (!XGetEventData(display, &cookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    const std::optional<hook::HookPost> post = hook::hookPostForRawEvent(raw->evtype, raw->detail, keys);
    const auto eventTime = uint32_t(raw->time);
    XFreeEventData(display, &cookie);
    if (post) deliver(*post, eventTime);
}

constexpr const char* kHookThreadName = "velkaro-hook";

void* readEvents(void* argument) {
    const std::unique_ptr<ReaderStart> start(static_cast<ReaderStart*>(argument));
    Display* display = start->display;
    // Events that arrive meanwhile wait in the connection.
    const EvdevVirtualKeys keys = virtualKeysFor(start->layoutSetting, display);
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {start->wakeFd, POLLIN, 0}};
    bool hangUp = false;
    for (;;) {
        // A server that goes away is Xlib's I/O error, which ends the process (as the program's own
        // connection does); the process's handlers are left alone.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handleEvent(display, start->xinputOpcode, event, keys);
        }
        if (hangUp) break;
        fds[0].revents = 0;
        fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        // Read what is left once more, so that Xlib sees the end of the connection.
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) hangUp = true;
    }
    return nullptr;
}

// Opens the connection, selects the raw events and starts the reader; false when there is no
// display, no XInput 2.1 or no thread.
bool startReading() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;

    auto fail = [&] {
        XCloseDisplay(display);
        return false;
    };
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError)) return fail();
    // Before 2.1 the server sends raw events only to the client that grabbed the device.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major * 100 + minor < 201) return fail();

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    // Master devices only: each event then arrives once, however many physical devices there are.
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    // The selection is in force when installhook returns, so no event after it is missed.
    XSync(display, False);

    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) return fail();
    const char* setting = std::getenv("VELKARO_KEYBOARD_LAYOUT");
    auto* start = new (std::nothrow) ReaderStart{display, opcode, wakeFd, setting != nullptr ? setting : ""};
    if (start == nullptr) {
        close(wakeFd);
        return fail();
    }
    // The program's signals are not the reader's business.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const int rc = pthread_create(&state.thread, nullptr, &readEvents, start);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (rc != 0) {
        delete start;
        close(wakeFd);
        return fail();
    }
    // Named before installhook returns, so whoever looks at the program's threads (the tests too)
    // can tell it apart.
    pthread_setname_np(state.thread, kHookThreadName);
    state.display = display;
    state.wakeFd = wakeFd;
    state.reading = true;
    return true;
}

void stopReading() {
    if (!state.reading) return;
    const uint64_t one = 1;
    if (write(state.wakeFd, &one, sizeof one) < 0) {
        // The counter cannot overflow from one write; the reader is woken all the same.
    }
    pthread_join(state.thread, nullptr);
    XCloseDisplay(state.display);
    close(state.wakeFd);
    state.display = nullptr;
    state.wakeFd = -1;
    state.thread = {};
    state.reading = false;
}

// A program that unloads the library with the hook installed must not leave the reader running
// code that is no longer mapped.
__attribute__((destructor)) void stopAtUnload() {
    removehook();
}

} // namespace

// The mouse buttons come on the one connection of installhook: there is no mouse hook to install
// or remove apart from it.
void installmousehook(void) {}

void removemousehook(void) {}

void enablemousehook(int32_t on) {
    std::lock_guard lock(state.posting);
    state.mouseEnabled = on != 0;
}

// A null target or post function is ignored: there would be nothing to post to.
void installhook(const VelkaroPostTarget* target) {
    if (target == nullptr || target->post == nullptr) return;
    std::lock_guard control(state.control);
    {
        std::lock_guard lock(state.posting);
        state.target = *target;
    }
    if (!state.reading && !startReading()) {
        std::lock_guard lock(state.posting);
        state.target = {};
    }
}

void removehook(void) {
    std::lock_guard control(state.control);
    {
        std::lock_guard lock(state.posting);
        state.target = {};
    }
    stopReading();
}

void enablehook(int32_t on) {
    std::lock_guard lock(state.posting);
    state.enabled = on != 0;
}

// The wheel is never reported, so there is nothing for this switch to turn on or off.
void mousewheelenable(int32_t) {}
