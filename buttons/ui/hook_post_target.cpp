/*
 * Lets a function pointer with a context post messages to a window that may be destroyed before
 * the last call. The constructor fills a slot with both and the window; the destructor only clears
 * the window. postThroughSlot holds the same slot mutex, so a message goes either to a window
 * still set or to the drop handler. Slots stay in a process-wide pool, which keeps the context
 * pointer valid after the target is gone.
 */
#include "buttons/ui/hook_post_target.h"

#include "ui/window_base.h"

#include <memory>
#include <mutex>
#include <vector>

namespace velkaro {

struct HookPostTarget::Slot {
    VelkaroPostTarget record{};
    std::mutex mutex;
    ui::WindowBase* window = nullptr; // null once the target is gone
    DroppedHandler dropped = nullptr;
};

namespace {

// Every slot ever handed out, kept for the life of the process (a few bytes per window opened).
struct SlotPool {
    std::mutex mutex;
    std::vector<std::unique_ptr<HookPostTarget::Slot>> entries;
};

SlotPool& pool() {
    static SlotPool p;
    return p;
}

void postThroughSlot(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto* slot = static_cast<HookPostTarget::Slot*>(context);
    std::unique_lock lock(slot->mutex);
    const HookPostTarget::DroppedHandler dropped = slot->dropped;
    if (slot->window == nullptr) {
        // Released first, so the handler cannot block other calls on this slot.
        lock.unlock();
        if (dropped) dropped(message, wParam, lParam);
        return;
    }
    if (dropped)
        slot->window->postMessage(message, wParam, lParam,
                                  [dropped, message, wParam, lParam] { dropped(message, wParam, lParam); });
    else
        slot->window->postMessage(message, wParam, lParam);
}

} // namespace

HookPostTarget::HookPostTarget(ui::WindowBase& window, DroppedHandler dropped) {
    auto slot = std::make_unique<Slot>();
    slot->record.post = &postThroughSlot;
    slot->record.context = slot.get();
    slot->window = &window;
    slot->dropped = dropped;
    // Taken before the move below empties the unique_ptr.
    slot_ = slot.get();
    std::lock_guard lock(pool().mutex);
    pool().entries.push_back(std::move(slot));
}

HookPostTarget::~HookPostTarget() {
    std::lock_guard lock(slot_->mutex);
    slot_->window = nullptr;
}

const VelkaroPostTarget* HookPostTarget::record() const {
    return &slot_->record;
}

} // namespace velkaro
