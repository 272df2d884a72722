// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the key names need of the active keyboard layout: scan codes and virtual keys in both
// directions, and the characters a key types with no modifier held.

#include "platform/scan_codes.h"
#include "platform/x_virtual_keys.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace velkaro {

class KeyboardLayout {
  public:
    virtual ~KeyboardLayout() = default;

    // The scan code of the key that has this virtual key; {0, false} when no key has it. The
    // side-less modifiers 0x10, 0x11 and 0x12 give the left-hand key.
    virtual ScanCode virtualKeyToScanCode(uint32_t virtualKey) const = 0;
    // The virtual key of a key, telling left from right for Shift, Control and Alt; 0 for none.
    virtual uint32_t scanCodeToVirtualKey(uint16_t scanCode, bool extended) const = 0;
    // What the key types with no modifier and no lock; empty for a key that types nothing. A dead
    // key gives the accent it puts on the next letter, so that it has a name to show.
    virtual std::u16string charactersForScanCode(uint16_t scanCode, bool extended) const = 0;
};

// A layout as two tables by evdev code: the virtual keys and the characters. Immutable, so any
// thread may use it.
class TableKeyboardLayout : public KeyboardLayout {
  public:
    using Characters = std::array<std::u16string, kEvdevCodeCount>;

    TableKeyboardLayout(const EvdevVirtualKeys& virtualKeys, Characters characters);

    ScanCode virtualKeyToScanCode(uint32_t virtualKey) const override;
    uint32_t scanCodeToVirtualKey(uint16_t scanCode, bool extended) const override;
    std::u16string charactersForScanCode(uint16_t scanCode, bool extended) const override;

    // The virtual key the input hook reports for an X key code.
    uint8_t virtualKeyForXKeyCode(uint32_t xKeyCode) const;
    const EvdevVirtualKeys& virtualKeys() const { return virtualKeys_; }

  private:
    EvdevVirtualKeys virtualKeys_;
    Characters characters_;
};

// The US layout from fixed tables: the last resort when no keymap can be compiled, and a layout
// for tests that do not care about the real ones.
std::shared_ptr<const TableKeyboardLayout> fixedUsKeyboardLayout();

// The layout the program follows: another layout can be put in place while it runs (the user
// switched layouts). Each call asks the layout in place at that moment.
class SwitchableKeyboardLayout final : public KeyboardLayout {
  public:
    explicit SwitchableKeyboardLayout(std::shared_ptr<const KeyboardLayout> initial);

    // A null layout is ignored.
    void set(std::shared_ptr<const KeyboardLayout> layout);
    std::shared_ptr<const KeyboardLayout> current() const;

    ScanCode virtualKeyToScanCode(uint32_t virtualKey) const override;
    uint32_t scanCodeToVirtualKey(uint16_t scanCode, bool extended) const override;
    std::u16string charactersForScanCode(uint16_t scanCode, bool extended) const override;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const KeyboardLayout> layout_;
};

} // namespace velkaro
