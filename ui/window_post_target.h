// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record a library loaded at run time posts through to reach one window (the driver library's
// window argument, "installhook"'s argument).
//
// Threads: the library may post from any thread at any time. A post reaches the window in posting
// order while the window exists; a post made after the window was destroyed (or after detach), or
// still queued when it went, is dropped, and `dropped` is called for it, on whichever thread found
// it dropped, so it can free what the message carries. The record is never freed: a library that
// still holds it after the window went posts into nothing instead of into freed memory.
//
// Lifetime: destroy this object before the window object (as a member of the window, it is).

#include "velkaro/post_target.h"

#include <cstdint>
#include <functional>

namespace velkaro::ui {

class WindowBase;

class WindowPostTarget {
  public:
    using Dropped = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

    explicit WindowPostTarget(WindowBase& window, Dropped dropped = {});
    ~WindowPostTarget(); // detaches
    WindowPostTarget(const WindowPostTarget&) = delete;
    WindowPostTarget& operator=(const WindowPostTarget&) = delete;

    // Valid for the life of the process.
    const VelkaroPostTarget* target() const;
    // From now on every post, and every one still queued, is dropped.
    void detach();
    bool attached() const;

    struct Slot;

  private:
    Slot* slot_;
};

} // namespace velkaro::ui
