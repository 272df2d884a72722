#pragma once
// The window post record under the name the page first used for it; the shared
// ui::WindowPostTarget does the work. New code takes ui::WindowPostTarget directly.

#include "ui/window_post_target.h"

#include <cstdint>

namespace velkaro {

class HookPostTarget : public ui::WindowPostTarget {
  public:
    using DroppedHandler = void (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);

    explicit HookPostTarget(ui::WindowBase& window, DroppedHandler dropped = nullptr)
        : WindowPostTarget(window, dropped ? Dropped(dropped) : Dropped()) {}

    const VelkaroPostTarget* record() const { return target(); }
};

} // namespace velkaro
