// SPDX-License-Identifier: GPL-3.0-or-later
// The guest's side of the power-cut test, and the host's checker of what a cut left.
//
//   power_cut_saver seed <data folder/>   writes generation 0 of pro.data and macro.data
//   power_cut_saver save <data folder/>   saves generation after generation until the power goes
//   power_cut_saver check <data folder/>  prints the generation each file holds, -1 when torn
//
// Both files go through the program's own stores. Generation g of pro.data has 1 + g % 3 profiles
// named "power-cut <g>-<i>", dpiValue[0] = g, reservedTail filled with the low byte of g, and
// profile g % count current; macro.data has 1 + g % 4 macros named "m<g>-<i>" with loopCount g and
// their steps filled with the low byte of g. The sizes differ from one generation to the next, so
// a file cut short or made of two generations is told from a whole one. After each save that
// returned, "VELKARO_SAVED <file> <g>" goes to standard output (the guest's console) in one write.

#include "profiles/data_folder.h"
#include "profiles/macro_store.h"
#include "profiles/profile_defaults.h"
#include "profiles/settings_store.h"
#include "support/map_text_lookup.h"
#include "texts/utf16.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace velkaro {
namespace {

size_t profilesIn(int32_t g) {
    return 1 + size_t(g) % 3;
}
size_t macrosIn(int32_t g) {
    return 1 + size_t(g) % 4;
}
std::string profileName(int32_t g, size_t i) {
    return "power-cut " + std::to_string(g) + "-" + std::to_string(i);
}
std::string macroName(int32_t g, size_t i) {
    return "m" + std::to_string(g) + "-" + std::to_string(i);
}

bool allBytesAre(const void* data, size_t size, unsigned char value) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (p[i] != value) return false;
    return true;
}

void report(const char* file, int32_t g) {
    const std::string line = "VELKARO_SAVED " + std::string(file) + " " + std::to_string(g) + "\n";
    // One write, so lines from a cut never mix; a short write only loses a report, never adds one.
    (void)!::write(1, line.data(), line.size());
}

bool saveProfiles(SettingsStore& store, int32_t g) {
    const size_t count = profilesIn(g);
    while (store.profileCount() < count)
        store.appendProfile(newProfileRecord());
    while (store.profileCount() > count)
        store.removeProfile(int(store.profileCount() - 1));
    store.editEachProfile([g](ProfileRecord& record, size_t i, bool) {
        copyToField(record.name, utf8ToUtf16(profileName(g, i)));
        record.dpiValue[0] = g;
        std::memset(record.reservedTail, g & 0xFF, sizeof record.reservedTail);
    });
    store.selectProfile(int(size_t(g) % count));
    if (store.saveSettings()) return true;
    std::fprintf(stderr, "pro.data: %s\n", store.saveError().c_str());
    return false;
}

bool saveMacros(MacroStore& store, int32_t g) {
    std::vector<MacroRecord>& macros = store.editableMacros();
    macros.assign(macrosIn(g), MacroRecord{});
    for (size_t i = 0; i < macros.size(); ++i) {
        copyToField(macros[i].name, utf8ToUtf16(macroName(g, i)));
        macros[i].loopCount = g;
        macros[i].eventCount = 0;
        std::memset(static_cast<void*>(macros[i].events), g & 0xFF, sizeof macros[i].events);
    }
    if (store.saveMacros()) return true;
    std::fprintf(stderr, "macro.data: %s\n", store.saveError().c_str());
    return false;
}

std::vector<unsigned char> readAll(const std::string& path) {
    std::vector<unsigned char> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    unsigned char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    ::close(fd);
    return bytes;
}

// The generation pro.data holds, or -1 when it is not exactly what one save writes.
int32_t profileGeneration(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < kSettingsHeaderSize + kProfileRecordSize) return -1;
    if ((bytes.size() - kSettingsHeaderSize) % kProfileRecordSize != 0) return -1;
    const size_t count = (bytes.size() - kSettingsHeaderSize) / kProfileRecordSize;
    std::vector<ProfileRecord> records(count);
    std::memcpy(static_cast<void*>(records.data()), bytes.data() + kSettingsHeaderSize,
                count * kProfileRecordSize);
    const int32_t g = records[0].dpiValue[0];
    if (g < 0 || count != profilesIn(g)) return -1;
    int32_t current = 0;
    std::memcpy(&current, bytes.data(), sizeof current);
    if (current != int32_t(size_t(g) % count)) return -1;
    for (size_t i = 0; i < count; ++i) {
        const ProfileRecord& r = records[i];
        if (r.dpiValue[0] != g || fieldText(r.name) != utf8ToUtf16(profileName(g, i))) return -1;
        if (!allBytesAre(r.reservedTail, sizeof r.reservedTail, g & 0xFF)) return -1;
    }
    return g;
}

int32_t macroGeneration(const std::vector<unsigned char>& bytes) {
    if (bytes.empty() || bytes.size() % kMacroRecordSize != 0) return -1;
    std::vector<MacroRecord> macros(bytes.size() / kMacroRecordSize);
    std::memcpy(static_cast<void*>(macros.data()), bytes.data(), bytes.size());
    const int32_t g = macros[0].loopCount;
    if (g < 0 || macros.size() != macrosIn(g)) return -1;
    for (size_t i = 0; i < macros.size(); ++i) {
        const MacroRecord& m = macros[i];
        if (m.loopCount != g || m.eventCount != 0 || fieldText(m.name) != utf8ToUtf16(macroName(g, i)))
            return -1;
        if (!allBytesAre(m.events, sizeof m.events, g & 0xFF)) return -1;
    }
    return g;
}

int run(const std::string& mode, const std::string& folder) {
    const MapTextLookup texts;
    if (mode == "check") {
        std::printf("pro.data %d\nmacro.data %d\n", profileGeneration(readAll(settingsFilePath(folder))),
                    macroGeneration(readAll(macroFilePath(folder))));
        return 0;
    }
    SettingsStore settings(folder, texts);
    MacroStore macros(folder, texts);
    settings.loadSettings();
    macros.loadMacros();
    if (mode == "seed") return saveProfiles(settings, 0) && saveMacros(macros, 0) ? 0 : 1;
    if (mode != "save") return 2;
    // Carries on from what the disk holds, so that every generation is written once.
    int32_t g = settings.profileAt(0).dpiValue[0];
    if (!macros.macros().empty() && macros.macros()[0].loopCount > g) g = macros.macros()[0].loopCount;
    for (++g;; ++g) {
        if (!saveProfiles(settings, g)) return 1;
        report("pro.data", g);
        if (!saveMacros(macros, g)) return 1;
        report("macro.data", g);
    }
}

} // namespace
} // namespace velkaro

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: power_cut_saver seed|save|check <data folder/>\n");
        return 2;
    }
    return velkaro::run(argv[1], argv[2]);
}
