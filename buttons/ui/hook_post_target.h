#pragma once
// The record a run-time library posts through to reach one window (the "installhook" argument, the
// driver library's monitor target).
//
// Threads: the library may post from any thread. Posts go to the window while this object lives;
// once it is gone they are dropped. The record itself is never freed, so a library that still
// holds it after the window went posts into nothing instead of into freed memory. A message that
// never reaches the window (posted after the target went, or still queued when the window object
// goes) is handed to the dropped handler, on whatever thread notices it, so that what it carries
// (the driver library's report buffers) is freed exactly once.

#include "velkaro/post_target.h"

#include <cstdint>

namespace velkaro {

namespace ui {
class WindowBase;
}

class HookPostTarget {
  public:
    using DroppedHandler = void (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);

    explicit HookPostTarget(ui::WindowBase& window, DroppedHandler dropped = nullptr);
    ~HookPostTarget();
    HookPostTarget(const HookPostTarget&) = delete;
    HookPostTarget& operator=(const HookPostTarget&) = delete;

    const VelkaroPostTarget* record() const;

    struct Slot;

  private:
    Slot* slot_;
};

} // namespace velkaro
