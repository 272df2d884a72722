// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/ui/macro_recorder.h"

#include "keys/key_code_table.h"
#include "keys/key_names.h"

#include <algorithm>

namespace velkaro {

namespace {
constexpr uintptr_t kLeftDown = 513, kLeftUp = 514;
constexpr uintptr_t kRightDown = 516, kRightUp = 517;
constexpr uintptr_t kMiddleDown = 519, kMiddleUp = 520;
constexpr uintptr_t kSideDown = 523, kSideUp = 524;
constexpr intptr_t kSideForward = 1, kSideBack = 2;
} // namespace

RecorderMemory& processRecorderMemory() {
    static RecorderMemory memory;
    return memory;
}

HookKeyEvent keyEventFromHook(uintptr_t w, intptr_t l, const KeyboardLayout& layout) {
    switch (w) {
    case kLeftDown:
    case kLeftUp:
        return {kKeyCodeLeftButton, w == kLeftUp};
    case kRightDown:
    case kRightUp:
        return {kKeyCodeRightButton, w == kRightUp};
    case kMiddleDown:
    case kMiddleUp:
        return {kKeyCodeMiddleButton, w == kMiddleUp};
    case kSideDown:
    case kSideUp:
        if (l == kSideBack) return {kKeyCodeBackButton, w == kSideUp};
        if (l == kSideForward) return {kKeyCodeForwardButton, w == kSideUp};
        break;
    default:
        break;
    }
    return {usageFromVirtualKey(uint32_t(w), layout).keyCode, l != 0};
}

MacroRecorder::MacroRecorder(const HookEntryTable& hooks, const Clock& clock, RecorderMemory& memory)
    : hooks_(hooks), clock_(clock), memory_(memory) {}

uint32_t MacroRecorder::tick() const {
    return uint32_t(uint64_t(clock_.now().count()));
}

void MacroRecorder::start(MacroSteps& steps, uint16_t defaultDelay, const VelkaroPostTarget* target,
                          bool pointerOverButton) {
    if (steps.selected == -1) {
        steps.clearSteps();
        steps.insertPosition = -1;
        startPosition_ = -1;
        steps.inserting = false;
    } else {
        steps.insertPosition = startPosition_ = steps.selected + 1;
        steps.inserting = true;
    }
    recording_ = true;
    hasPrevious_ = true;
    defaultDelay_ = defaultDelay;
    hooks_.installHook(target);
    hooks_.enableHook(true);
    hooks_.mouseWheelEnable(false);
    // The library keeps the mouse buttons off until told otherwise (a key capture must never see
    // them): a recording started from the keyboard, with the pointer elsewhere, records clicks at once.
    hooks_.enableMouseHook(!pointerOverButton);
    memory_.lastEventTime = tick();
    memory_.lastStamp.reset();
}

void MacroRecorder::stop() {
    memory_.lastEventTime = 0;
    memory_.lastStamp.reset();
    recording_ = false;
    hooks_.removeHook();
    hooks_.removeMouseHook();
    hooks_.enableMouseHook(false);
    hooks_.enableHook(false);
    hooks_.mouseWheelEnable(false);
    hasPrevious_ = false;
}

void MacroRecorder::pointerOnButton(bool entered) {
    if (recording_) hooks_.enableMouseHook(!entered);
}

MacroRecorder::Result MacroRecorder::record(MacroSteps& steps, uintptr_t w, intptr_t l,
                                            const KeyboardLayout& layout, std::optional<uint32_t> stamp) {
    Result result;
    if (!recording_) return result;
    // A held key repeats its press; only the first one is a step.
    if (w == memory_.lastWParam && l == memory_.lastLParam) return result;
    memory_.lastWParam = w;
    memory_.lastLParam = l;

    if (steps.unitCount() >= kMaxMacroUnits - 1) {
        result.stopNow = true;
        return result;
    }
    const HookKeyEvent event = keyEventFromHook(w, l, layout);
    const uint32_t now = tick();

    // Both stamps come from the one clock of the hook; 32-bit differences survive its wrap.
    const uint32_t elapsed =
        stamp && memory_.lastStamp ? *stamp - *memory_.lastStamp : now - memory_.lastEventTime;
    uint16_t pause = 1;
    if (delayMode_ == DelayMode::Recorded)
        pause = uint16_t(std::min<uint32_t>(elapsed, kMaxStepDelay));
    else if (delayMode_ == DelayMode::Default)
        pause = defaultDelay_;
    if (hasPrevious_) {
        // The pause that ended with this event belongs to the step before it; the first event of
        // a recording that inserts gives it to the step that will follow the recorded block.
        int before = -1;
        if (steps.insertPosition == -1)
            before = steps.count - 1;
        else if (steps.insertPosition == startPosition_)
            before = steps.insertPosition;
        else
            before = steps.insertPosition - 1;
        if (steps.isValidStep(before)) steps.steps[before].delay = pause;
    }

    const bool appending = steps.insertPosition == -1;
    if (steps.insertStep({event.keyCode, event.release ? kActionRelease : kActionPress, pause})) {
        // The newest step waits for the next event to learn its pause; the last one keeps 1.
        const int newest = appending ? steps.count - 1 : steps.insertPosition - 1;
        if (steps.isValidStep(newest)) steps.steps[newest].delay = 1;
        result.stepAdded = true;
    }
    memory_.lastEventTime = now;
    memory_.lastStamp = stamp;
    hasPrevious_ = true;
    if (steps.count >= kMaxMacroSteps) result.stopNow = true;
    return result;
}

} // namespace velkaro
