#pragma once
// The record a run-time library posts through to reach one window (the "installhook" argument).
//
// Threads: the library may post from any thread. Posts go to the window while this object lives;
// once it is gone they are dropped. The record itself is never freed, so a library that still
// holds it after the window went posts into nothing instead of into freed memory.

#include "velkaro/post_target.h"

namespace velkaro {

namespace ui {
class WindowBase;
}

class HookPostTarget {
  public:
    explicit HookPostTarget(ui::WindowBase& window);
    ~HookPostTarget();
    HookPostTarget(const HookPostTarget&) = delete;
    HookPostTarget& operator=(const HookPostTarget&) = delete;

    const VelkaroPostTarget* record() const;

    struct Slot;

  private:
    Slot* slot_;
};

} // namespace velkaro
