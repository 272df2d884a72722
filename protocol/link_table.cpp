// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/link_table.h"

#include "platform/window_messages.h"

namespace velkaro {

namespace {

// In LinkKind order.
constexpr LinkFacts kLinks[] = {
    {.link = LinkKind::Wired, .name = "wired", .description = "USB cable"},
    {.link = LinkKind::Wireless2G4,
     .name = "2g4",
     .description = "2.4 GHz receiver",
     .silenceTimerId = TIMER_LINK_2G4_TIMEOUT,
     .indicator = kIndicator2G4,
     .online = &LinkState::online2G4},
    {.link = LinkKind::Wireless4K,
     .name = "4k",
     .description = "4K receiver",
     .silenceTimerId = TIMER_LINK_4K_TIMEOUT,
     .indicator = kIndicator4K,
     .online = &LinkState::online4K},
    {.link = LinkKind::Wireless4KAlt,
     .name = "4kalt",
     .description = "4K receiver (alternative layout)",
     .silenceTimerId = TIMER_LINK_4K_ALT_TIMEOUT,
     .indicator = kIndicator4K,
     .online = &LinkState::online4KAlt},
    {.link = LinkKind::BluetoothLE, .name = "ble", .description = "Bluetooth LE"},
};

// Lets the compiler check that each entry sits at the index of its own enum value, which linkFacts
// relies on.
constexpr bool inLinkKindOrder() {
    for (size_t i = 0; i < std::size(kLinks); ++i)
        if (static_cast<size_t>(kLinks[i].link) != i) return false;
    return true;
}
// Reordering the table or the enum alone stops the build here instead of returning another link's
// facts at run time.
static_assert(inLinkKindOrder());

} // namespace

// Indexes without a range check, so the argument must be a real LinkKind. The reference points
// into the constant table and stays valid for the whole run.
const LinkFacts& linkFacts(LinkKind link) {
    return kLinks[static_cast<size_t>(link)];
}

// Exact, case-sensitive match: "4k" is found, "4K" gives nothing.
std::optional<LinkKind> linkFromName(std::string_view name) {
    for (const LinkFacts& facts : kLinks)
        if (name == facts.name) return facts.link;
    return std::nullopt;
}

} // namespace velkaro
