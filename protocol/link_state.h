// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The links to the mouse and their shared state. Written by the readers, the device-event handlers
// and the Bluetooth LE callback; read by the sender on the worker thread. Flags are atomics, handles
// are published under their own lock, so no reader ever sees a torn value.

#include "platform/hid_api.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velkaro {

enum class LinkKind { Wired, Wireless2G4, Wireless4K, Wireless4KAlt, BluetoothLE };

// The receivers by HID family: the 2.4 GHz receiver and the 4K receiver in its two interface
// layouts. The program's families, the simulated receivers and the kernel tests' uhid receivers
// all name them with this.
enum class FamilyId { Wireless2G4, Wireless4K, Wireless4KAlt };
inline constexpr FamilyId kAllFamilies[] = {FamilyId::Wireless2G4, FamilyId::Wireless4K,
                                            FamilyId::Wireless4KAlt};

struct LinkState {
    std::atomic<int32_t> wiredState{0}; // 0 never seen, 1 online, 2 removed
    std::atomic<int32_t> online2G4{0};
    std::atomic<int32_t> online4K{0};
    std::atomic<int32_t> online4KAlt{0};
    std::atomic<int32_t> bleOnline{0};
    std::atomic<int32_t> ackReceived{0};

    PublishedHandle configHandle2G4;
    PublishedHandle statusHandle2G4;
    PublishedHandle configHandle4K;
    PublishedHandle statusHandle4K;
    PublishedHandle configHandle4KAlt;
    PublishedHandle statusHandle4KAlt;

    bool anyLinkOnline() const {
        return wiredState.load() == 1 || bleOnline.load() != 0 || online2G4.load() != 0 ||
               online4K.load() != 0 || online4KAlt.load() != 0;
    }
};

inline constexpr size_t kCommandAreaSize = 300;

// A command: a zero-filled 300-byte area of which the first `length` bytes are the command.
struct CommandBuffer {
    std::array<uint8_t, kCommandAreaSize> bytes{};
    size_t length = 0;
    uint8_t code() const { return bytes[0]; }
};

} // namespace velkaro
