// SPDX-License-Identifier: GPL-3.0-or-later
// Every reader of outside bytes behind one fuzzer; the first byte picks the reader, the rest is the
// input. Run: velkaro_fuzz_inputs -max_len=200000 -max_total_time=600 corpus/ (the length lets
// inputs reach whole settings files and records).
//
// Failures abort (the promised outcomes are checked with checks that stay in release builds), so
// the fuzzer reports them as crashes with the input that caused them.

#include "fuzz_support.h"
#include "platform/hid_path.h"
#include "platform/udev_notifications.h"
#include "profiles/macro_store.h"
#include "profiles/profile_files.h"
#include "profiles/settings_store.h"
#include "protocol/command_sender.h"
#include "protocol/config_commands.h"
#include "protocol/status_decoder.h"
#include "sim/simulated_mouse.h"
#include "support/map_text_lookup.h"
#include "support/recording_ui_sink.h"
#include "texts/language_file.h"
#include "texts/utf16.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace velkaro;

using fuzz::check;
using fuzz::scratch;
using fuzz::writeFile;

// The store, links and decoder are static and live through all inputs, so a report meets the state
// that earlier ones left. The checks therefore compare before and after instead of expecting fixed
// values.
void statusReport(const uint8_t* data, size_t size) {
    static const MapTextLookup texts;
    static SettingsStore store(scratch() + "/status/", texts);
    // The comma expression makes the load part of a static initializer, so it runs once, on the
    // first call, and before the decoder is built.
    static const bool loaded = (store.loadSettingsReadOnly(), true);
    (void)loaded;
    static LinkState links;
    static RecordingUiSink ui;
    static StatusDecoder decoder(store, links, ui);
    for (const LinkKind link : {LinkKind::Wired, LinkKind::Wireless2G4, LinkKind::Wireless4K,
                                LinkKind::Wireless4KAlt, LinkKind::BluetoothLE}) {
        const StatusMeaning m = decodeStatusReport(link, data, size);
        const ProfileRecord before = store.currentCopy();
        decoder.apply(link, m);
        ProfileRecord after = store.currentCopy();
        // Puts back the three fields a report may change, so that the byte comparison fails on a
        // change anywhere else in the record.
        after.dpiStage = before.dpiStage;
        after.pollingRate = before.pollingRate;
        after.lightingMode = before.lightingMode;
        check(std::memcmp(&after, &before, sizeof after) == 0, "a report changes only its own field");
        // Stages count from 0, so kDpiStages itself is already out of range.
        if (m.kind == StatusKind::DpiStage) check(m.dpiStage >= 0 && m.dpiStage < kDpiStages, "stage range");
    }
    // The sink is static too; without this its records would pile up over the whole run.
    ui.clear();
}

void mouseFrame(const uint8_t* data, size_t size) {
    SimulatedMouse mouse;
    const SimMouseSettings before = mouse.settings();
    // Each form of report on its own; a refused one must leave the settings as they were.
    bool accepted = mouse.receiveFramedReport(data, size);
    // The call stands before the || so that it runs even when an earlier form was accepted.
    accepted = mouse.receiveFeatureReport(data, size) || accepted;
    accepted = mouse.receiveCommand(data, size) || accepted;
    // The three forms share one mouse, so the settings can be compared only if all of them
    // refused; an accepted one may have changed them.
    if (!accepted) check(mouse.settings() == before, "a refused frame changes nothing");
}

void profileRecord(const uint8_t* data, size_t size) {
    // Zeroed first: an input shorter than the record leaves the remaining fields at zero, and a
    // longer one is cut at the record's size.
    ProfileRecord p{};
    std::memcpy(&p, data, std::min(size, sizeof p));
    for (int j = 1; j <= kButtonCount; ++j) {
        const CommandBuffer c = buildMacroCommand(p, j);
        // Byte 8 is the pair count. Steps, delays and counts here are raw input, so the builder
        // must limit them itself.
        check(c.length == kMacroLength && c.bytes[8] <= kMaxMacroPairs, "macro command shape");
        for (size_t k = kMacroLength; k < c.bytes.size(); ++k)
            check(c.bytes[k] == 0, "nothing past the macro command");
        for (const auto& frame : framedReports(c))
            check(frame.size() == kFramedWriteLength, "frame size");
    }
}

// macroFile chooses between the macro and the settings side. import chooses between reading the
// input as the store's own file and importing it into stores loaded from an empty folder.
void storeFiles(const uint8_t* data, size_t size, bool macroFile, bool import) {
    std::error_code ec;
    // Each input starts without files from the one before, which would change the counts checked
    // below.
    std::filesystem::remove_all(scratch() + "/store", ec);
    const std::string folder = scratch() + "/store/";
    const MapTextLookup texts;
    SettingsStore settings(folder, texts);
    MacroStore macros(folder, texts);
    if (!import) {
        // The file must be in place before the load, which is what reads it.
        writeFile(macroFile ? macros.macroPath() : settings.settingsPath(), data, size);
        if (macroFile) {
            macros.loadMacrosReadOnly();
            // The division rounds down, so a cut record at the end is dropped: if a record took
            // 100 bytes, a file of 250 would give 2 macros.
            check(macros.count() == size / sizeof(MacroRecord), "complete macro records only");
        } else {
            settings.loadSettingsReadOnly();
            // Holds for an empty or damaged file as well, so callers can count on a current
            // profile.
            check(settings.profileCount() >= 1, "at least one profile");
            check(settings.currentProfile() >= 0 &&
                      size_t(settings.currentProfile()) < settings.profileCount(),
                  "a valid current profile");
        }
        return;
    }
    settings.loadSettingsReadOnly();
    macros.loadMacrosReadOnly();
    const std::string path = folder + "import";
    writeFile(path, data, size);
    // Counted after the loads, since loading gives at least one profile even from an empty folder.
    const size_t profiles = settings.profileCount();
    const size_t before = macros.count();
    if (macroFile) {
        const MacroImportResult r = importMacro(path, macros);
        // Bytes after the first record do not matter: a longer file is accepted and still adds
        // exactly one macro.
        check(r.ok() == (size >= sizeof(MacroRecord)), "short macro files are refused");
        check(macros.count() == before + (r.ok() ? 1 : 0), "one macro per import");
        if (r.ok()) check(fieldText(macros.macros().back().name).size() < kMacroNameCapacity, "name fits");
    } else {
        const ProfileImportResult r = importProfile(path, settings, macros);
        check(r.ok() == (size >= sizeof(ProfileRecord)), "short profile files are refused");
        check(settings.profileCount() == profiles + (r.ok() ? 1 : 0), "one profile per import");
        if (r.ok()) {
            check(r.name.size() < kProfileNameCapacity, "name fits");
            // Runs over the old count only, so the new profile, expected at the end, is not
            // compared with itself. Names that differ only in case count as equal.
            for (size_t k = 0; k < profiles; ++k)
                check(!equalsIgnoreCase(fieldText(settings.profileAt(k).name), r.name),
                      "unique profile name");
        }
    }
}

void languageFile(const uint8_t* data, size_t size) {
    LanguageFile file;
    // Gives the file one known text first, so that a refused input can be shown to leave it alone.
    check(file.loadFromString("<texts><text key=\"a\">b</text></texts>"), "the base file loads");
    if (!file.loadFromString(std::string_view(reinterpret_cast<const char*>(data), size)))
        check(file.size() == 1 && file.text("a") == u"b", "a refused file changes nothing");
}

void textsAndPaths(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string utf16 = utf8ToUtf16(bytes);
    // Compares from the UTF-16 side because the input may not be valid UTF-8, and then the
    // original bytes need not come back.
    check(utf8ToUtf16(utf16ToUtf8(utf16)) == utf16, "converted text round-trips");
    const std::string path(bytes);
    const std::string key = instanceKey(path);
    check(key.find('&') == std::string::npos, "a key is one field");
    // Most inputs give no node, which is fine; rfind with position 0 tests the prefix.
    if (const auto node = devnodeFromPath(path))
        check(node->rfind("/dev/hidraw", 0) == 0, "hidraw nodes only");
    if (const auto event = parseKernelUevent(bytes.data(), bytes.size()))
        check(!event->devpath.empty(), "an event has a path");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no reader to pick, and data[0] must not be read.
    if (size == 0) return 0;
    const uint8_t which = data[0];
    ++data;
    --size;
    // The remainder spreads all byte values over the nine readers: 10 gives 1, the mouse frames,
    // and 255 gives 3, the settings file. A tenth reader changes the divisor, and with it the
    // reader that inputs already in a corpus reach.
    switch (which % 9) {
    case 0:
        statusReport(data, size);
        break;
    case 1:
        mouseFrame(data, size);
        break;
    case 2:
        profileRecord(data, size);
        break;
    case 3:
        // The two flags are macroFile and import, so cases 3 to 6 cover each combination once.
        storeFiles(data, size, false, false);
        break;
    case 4:
        storeFiles(data, size, true, false);
        break;
    case 5:
        storeFiles(data, size, false, true);
        break;
    case 6:
        storeFiles(data, size, true, true);
        break;
    case 7:
        languageFile(data, size);
        break;
    default:
        textsAndPaths(data, size);
        break;
    }
    return 0;
}
