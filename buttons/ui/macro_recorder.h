// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records keys and mouse buttons reported by the input-hook library (WM_HOOK_INPUT) as macro steps.
//
// User-interface thread only: the library posts its events to the editor's window, and the editor
// hands each one to record() between its other notifications. The time of the last event and the
// last (wParam, lParam) pair are shared by every recording of the process, so a held key that is
// still repeating when the next recording starts is not recorded twice.

#include "buttons/ui/macro_steps.h"
#include "platform/clock.h"
#include "platform/hook_entry_table.h"
#include "platform/keyboard_layout.h"

#include <cstdint>
#include <optional>

namespace velkaro {

struct RecorderMemory {
    uint32_t lastEventTime = 0; // milliseconds of the clock, 32 bits as a tick count
    uintptr_t lastWParam = 0;
    intptr_t lastLParam = 0;
    // The hook's own time of the last event (the X server's), when it gave one.
    std::optional<uint32_t> lastStamp;
};

// The one the program's recordings share.
RecorderMemory& processRecorderMemory();

enum class DelayMode : int { Recorded = 0, Default = 1, None = 2 };

// The key code and release flag of one hook event: mouse-button messages give the button codes,
// anything else is a virtual key (through the key table; 0 for a key it does not know).
struct HookKeyEvent {
    uint8_t keyCode = 0;
    bool release = false;
};
HookKeyEvent keyEventFromHook(uintptr_t wParam, intptr_t lParam, const KeyboardLayout& layout);

class MacroRecorder {
  public:
    MacroRecorder(const HookEntryTable& hooks, const Clock& clock,
                  RecorderMemory& memory = processRecorderMemory());

    bool recording() const { return recording_; }
    int startPosition() const { return startPosition_; }
    uint16_t defaultDelay() const { return defaultDelay_; }
    DelayMode delayMode() const { return delayMode_; }
    void setDelayMode(DelayMode mode) { delayMode_ = mode; }

    // With no step selected the working steps are replaced, otherwise the new steps go in after
    // the selected one. Installs and enables the hook for target. pointerOverButton: the pointer
    // is already on a control that ends the recording, so its mouse hook starts suspended;
    // otherwise it starts on.
    void start(MacroSteps& steps, uint16_t defaultDelay, const VelkaroPostTarget* target,
               bool pointerOverButton);
    // Removes and disables the hooks. The caller commits the steps.
    void stop();

    struct Result {
        bool stepAdded = false;
        bool stopNow = false; // a limit was reached: the caller stops the recording
    };
    // stamp: the time the hook gave the event (milliseconds of its own clock). The pause between
    // two stamped events is the difference of their stamps, however late either is handled;
    // without both stamps it is measured on the clock when the events are handled.
    Result record(MacroSteps& steps, uintptr_t wParam, intptr_t lParam, const KeyboardLayout& layout,
                  std::optional<uint32_t> stamp = std::nullopt);

    // While recording, the pointer on the record button suspends the mouse hook, so the click
    // that stops the recording is not recorded.
    void pointerOnButton(bool entered);

  private:
    uint32_t tick() const;

    const HookEntryTable& hooks_;
    const Clock& clock_;
    RecorderMemory& memory_;
    bool recording_ = false;
    bool hasPrevious_ = false;
    int startPosition_ = -1;
    uint16_t defaultDelay_ = 10;
    DelayMode delayMode_ = DelayMode::Default;
};

} // namespace velkaro
