// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file pro.data as the program reads it at start. The input is the file without its
// reserved header bytes: the current profile's four bytes, then the profile records (the reserved
// 164,980 bytes are copied through unread, so mutating them finds nothing). Inputs shorter than
// four bytes are the whole file.
//
// Whatever the file holds: the store has at least one profile and a current one in range, every
// profile's commands keep their shapes, and what a save writes reads back the same.

#include "fuzz_support.h"

#include "profiles/settings_store.h"
#include "protocol/apply_plan.h"
#include "protocol/command_sender.h"
#include "protocol/config_commands.h"
#include "support/map_text_lookup.h"
#include "texts/utf16.h"

#include <cstring>
#include <vector>

namespace {

using namespace velkaro;
using fuzz::check;

void commandsOf(const ProfileRecord& p) {
    for (const CommandBuffer& c : planApply(p, p, true)) {
        check(c.length <= c.bytes.size(), "a command fits its buffer");
        for (LinkKind link : {LinkKind::Wireless2G4, LinkKind::Wireless4K, LinkKind::Wired})
            for (const auto& frame : reportsForLink(link, c))
                check(!frame.empty() && frame.size() <= kFramedWriteLength, "frame size");
    }
    for (int j = 1; j <= kButtonCount; ++j) {
        const CommandBuffer c = buildMacroCommand(p, j);
        check(c.length == kMacroLength && c.bytes[8] <= kMaxMacroPairs, "macro command shape");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MapTextLookup texts;
    const std::string folder = fuzz::freshFolder("settings");
    std::vector<uint8_t> file(data, data + size);
    if (size >= 4) file.insert(file.begin() + 4, kSettingsHeaderReservedSize, uint8_t(0));
    {
        SettingsStore store(folder, texts);
        fuzz::writeFile(store.settingsPath(), file.data(), file.size());
        const SettingsLoadReport report = store.loadSettings();
        check(store.profileCount() >= 1, "at least one profile");
        check(store.currentProfile() >= 0 && size_t(store.currentProfile()) < store.profileCount(),
              "a current profile in range");
        if (!report.firstRun)
            check(report.profilesRead == (file.size() - kSettingsHeaderSize) / sizeof(ProfileRecord),
                  "every whole record is read");
        for (size_t i = 0; i < store.profileCount(); ++i) {
            const ProfileRecord p = store.profileAt(i);
            check(fieldText(p.name).size() <= size_t(kProfileNameCapacity), "a name within its field");
            commandsOf(p);
        }
        // Written back and read again, the profiles are what was read.
        check(store.saveSettings(), "the scratch folder takes the save");
        SettingsStore again(folder, texts);
        again.loadSettingsReadOnly();
        check(again.profileCount() == store.profileCount(), "the save keeps every profile");
        check(again.currentProfile() == store.currentProfile(), "the save keeps the current profile");
        for (size_t i = 0; i < store.profileCount(); ++i) {
            const ProfileRecord a = store.profileAt(i);
            const ProfileRecord b = again.profileAt(i);
            check(std::memcmp(&a, &b, sizeof a) == 0, "the save keeps every byte of a profile");
        }
    }
    return 0;
}
