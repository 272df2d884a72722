#include "buttons/ui/hook_post_target.h"

#include "ui/window_base.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace velkaro {

struct HookPostTarget::Slot {
    VelkaroPostTarget record{};
    std::mutex mutex;
    ui::WindowBase* window = nullptr; // null once the target is gone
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

// A driver report carries a malloc()ed buffer that the program owns from the post on: it is freed
// by its handler, or here when the message can no longer reach a window.
constexpr uint32_t kDriverReportMessage = 1555;

void postThroughSlot(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto* slot = static_cast<HookPostTarget::Slot*>(context);
    std::lock_guard lock(slot->mutex);
    const bool carriesBuffer = message == kDriverReportMessage && wParam != 0;
    if (slot->window == nullptr) {
        if (carriesBuffer) std::free(reinterpret_cast<void*>(wParam));
        return;
    }
    if (carriesBuffer)
        slot->window->postMessage(message, wParam, lParam,
                                  [wParam] { std::free(reinterpret_cast<void*>(wParam)); });
    else
        slot->window->postMessage(message, wParam, lParam);
}

} // namespace

HookPostTarget::HookPostTarget(ui::WindowBase& window) {
    auto slot = std::make_unique<Slot>();
    slot->record.post = &postThroughSlot;
    slot->record.context = slot.get();
    slot->window = &window;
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
