// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_post_target.h"

#include "ui/window_base.h"

#include <QCoreApplication>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velkaro::ui {

struct WindowPostTarget::Slot {
    VelkaroPostTarget record{};
    std::mutex mutex;
    WindowBase* window = nullptr; // null once detached; a slot never serves another window
    Dropped dropped;
};

namespace {

using Slot = WindowPostTarget::Slot;

// Every slot ever handed out, kept for the life of the process (a few bytes per window opened).
// Never destroyed, so a library thread still posting while the process exits finds its slot.
struct SlotPool {
    std::mutex mutex;
    std::vector<std::unique_ptr<Slot>> entries;
};

SlotPool& pool() {
    static auto* p = new SlotPool;
    return *p;
}

void drop(const Slot& slot, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (slot.dropped) slot.dropped(message, wParam, lParam);
}

// Runs on the user-interface thread, in order with the window's other posted messages.
void deliver(Slot* slot, WindowBase* window, uint32_t message, uintptr_t wParam, intptr_t lParam,
             std::optional<uint32_t> eventTime) {
    bool live = false;
    {
        std::lock_guard lock(slot->mutex);
        live = slot->window == window && window->isCreated();
    }
    if (!live) return drop(*slot, message, wParam, lParam);
    window->sendMessage(message, wParam, lParam, eventTime);
}

void postWithTime(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam,
                  std::optional<uint32_t> eventTime) {
    auto* slot = static_cast<Slot*>(context);
    if (slot == nullptr) return;
    std::unique_lock lock(slot->mutex);
    WindowBase* window = slot->window;
    if (window == nullptr) {
        lock.unlock();
        return drop(*slot, message, wParam, lParam);
    }
    auto* event = new WindowMessageEvent([slot, window, message, wParam, lParam, eventTime] {
        deliver(slot, window, message, wParam, lParam, eventTime);
    });
    event->onDropped = [slot, message, wParam, lParam] { drop(*slot, message, wParam, lParam); };
    // Under the slot's lock: the window cannot go before the event is queued.
    QCoreApplication::postEvent(window->messageTarget(), event);
}

void postThroughSlot(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    postWithTime(context, message, wParam, lParam, std::nullopt);
}

void postTimedThroughSlot(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam,
                          uint32_t eventTime) {
    postWithTime(context, message, wParam, lParam, eventTime);
}

} // namespace

WindowPostTarget::WindowPostTarget(WindowBase& window, Dropped dropped) {
    auto slot = std::make_unique<Slot>();
    slot->record.post = &postThroughSlot;
    slot->record.postTimed = &postTimedThroughSlot;
    slot->record.context = slot.get();
    slot->window = &window;
    slot->dropped = std::move(dropped);
    slot_ = slot.get();
    std::lock_guard lock(pool().mutex);
    pool().entries.push_back(std::move(slot));
}

WindowPostTarget::~WindowPostTarget() {
    detach();
}

void WindowPostTarget::detach() {
    std::lock_guard lock(slot_->mutex);
    slot_->window = nullptr;
}

bool WindowPostTarget::attached() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->window != nullptr;
}

const VelkaroPostTarget* WindowPostTarget::target() const {
    return &slot_->record;
}

} // namespace velkaro::ui
