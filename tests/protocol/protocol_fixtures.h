// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the protocol tests: a default profile, hex bytes and a command's bytes.

#include "profiles/profile_defaults.h"
#include "protocol/link_state.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velkaro::testing {

inline std::vector<uint8_t> bytesOf(const CommandBuffer& c) {
    return std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(c.length));
}

inline std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

inline uint16_t sum(const CommandBuffer& c, size_t first, size_t end) {
    unsigned s = 0;
    for (size_t i = first; i < end; ++i)
        s += c.bytes[i];
    return uint16_t(s);
}

inline uint16_t storedSum(const CommandBuffer& c, size_t at) {
    return uint16_t(c.bytes[at] << 8 | c.bytes[at + 1]);
}

inline bool sameRecord(const ProfileRecord& a, const ProfileRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A profile as a new one is: zero-filled with the defaults.
inline ProfileRecord defaultProfile() {
    return newProfileRecord();
}

inline void assignMacro(ProfileRecord& p, int buttonNumber, std::vector<MacroEvent> events, int loops = 1) {
    ButtonAssignment& b = p.buttons[buttonNumber - 1];
    b.function = 17;
    b.macroLoopCount = loops;
    b.macroEventCount = uint16_t(events.size());
    for (size_t i = 0; i < events.size() && i < 46; ++i)
        b.macroEvents[i] = events[i];
}

} // namespace velkaro::testing
