// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program knows of each link, each fact once: the name command lines and
// VELKARO_SIMULATE use, a description for people, and for the HID receivers their silence timer,
// the indicator shown while they are online and their online flag.

#include "protocol/link_state.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velkaro {

inline constexpr const char* kIndicator2G4 = "ms_2_wireless";
// The two 4K layouts are one receiver to the user: they share an indicator.
inline constexpr const char* kIndicator4K = "ms_2_wireless_4k";

struct LinkFacts {
    LinkKind link;
    const char* name;        // "wired", "2g4", "4k", "4kalt", "ble"
    const char* description; // "4K receiver", ...
    // The HID receivers only; 0 and null for the cable and Bluetooth LE.
    int silenceTimerId = 0;
    const char* indicator = nullptr;
    std::atomic<int32_t> LinkState::*online = nullptr;
};

const LinkFacts& linkFacts(LinkKind link);
std::optional<LinkKind> linkFromName(std::string_view name);

// The link a receiver family carries.
constexpr LinkKind linkOf(FamilyId family) {
    switch (family) {
    case FamilyId::Wireless2G4:
        return LinkKind::Wireless2G4;
    case FamilyId::Wireless4K:
        return LinkKind::Wireless4K;
    case FamilyId::Wireless4KAlt:
        return LinkKind::Wireless4KAlt;
    }
    return LinkKind::Wireless2G4;
}

} // namespace velkaro
