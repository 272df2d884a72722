// SPDX-License-Identifier: GPL-3.0-or-later
// status and apply: the mouse itself, on the three HID receiver links.

#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/hex.h"
#include "cli/name_lookup.h"
#include "cli/output.h"
#include "cli/program_link.h"
#include "cli/resources.h"
#include "cli/store_access.h"
#include "platform/run_time_library.h"
#include "platform/udev_rule.h"
#include "profiles/data_folder.h"
#include "profiles/unique_names.h"
#include "protocol/apply_profile.h"
#include "protocol/command_sender.h"
#include "protocol/config_commands.h"
#include "protocol/link_table.h"
#include "protocol/status_decoder.h"
#include "texts/utf16.h"
#include "wiring/seams.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

namespace velkaro::cli {

namespace {

// Reports which mouse links answer, and sends a profile to the mouse. Both commands first look for
// a running utility through ProgramLink::find; if there is one it does the device work, otherwise
// a DeviceSession opened here does it. Status gathers one LinkRow per link from either source and
// hands the rows to printStatus, so both paths print alike. Apply without the utility holds a
// WriteSession for its whole run, loads the stores only once a mouse is online, and stops the
// device's readers before the objects they call are destroyed.
constexpr std::chrono::milliseconds kFindTimeout{3000};
constexpr const char* kNoMouseOnAnyLink = "no mouse found on any link";
// Over 2.4 GHz the page caps the polling rate at this index (1000 Hz).
constexpr int32_t kMaxPollingRate2G4 = 3;

bool online(LinkState& links, LinkKind link) {
    return linkOnline(links, link);
}

// The order here is the order of the rows that status prints when it looks at the links itself.
constexpr LinkKind kStatusLinks[] = {LinkKind::Wired, LinkKind::Wireless2G4, LinkKind::Wireless4K,
                                     LinkKind::Wireless4KAlt, LinkKind::BluetoothLE};

// An empty value means no battery report was seen. A battery in use gives a number only when the
// report carries a level fit to show: level 57 with showsLevel reads "battery 57%", without it "on
// battery".
std::string batteryText(const std::optional<StatusMeaning>& m) {
    if (!m) return "battery not reported yet";
    switch (m->battery) {
    case BatteryState::Full:
        return "battery full (100%)";
    case BatteryState::Charging:
        return "battery charging";
    case BatteryState::OnBattery:
        return m->showsLevel ? "battery " + std::to_string(m->level) + "%" : "on battery";
    }
    return "battery not reported yet";
}

// Names a command by its code for the progress lines of both apply paths. A macro command also
// carries its button in byte 2, so a 2 there reads "macro of button 2 (0x09)"; a code not listed
// falls back to its first byte in hex.
std::string commandDescription(const CommandBuffer& command) {
    switch (command.code()) {
    case kResetCode:
        return "full apply start (0x0c)";
    case kDpiSensorCode:
        return "DPI and sensor (0x04)";
    case kLightingCode:
        return "lighting and power (0x05)";
    case kPollingCode:
        return "polling rate (0x06)";
    case kWakeupCode:
        return "wake-up (0x07)";
    case kButtonsCode:
        return "buttons (0x08)";
    case kMacroCode:
        return "macro of button " + std::to_string(command.bytes[2]) + " (0x09)";
    default:
        return "command " + hexLine(command.bytes.data(), 1);
    }
}

} // namespace

namespace {

// One link as status shows it, from the running utility or from the receivers looked at here.
struct LinkRow {
    LinkKind link;
    // For a link that has no receiver family this simply follows online.
    bool present = false;
    bool online = false;
    // Printed only while online is true; empty then means that no battery report has come yet.
    std::optional<StatusMeaning> battery;
};

// Rebuilds the meaning of a battery from the word the utility sends. Any other word gives an empty
// value, which printStatus shows as null in JSON and as "battery not reported yet" in text.
std::optional<StatusMeaning> batteryOfRow(const ProgramLinkRow& row) {
    StatusMeaning m;
    if (row.battery == "full")
        m.battery = BatteryState::Full;
    else if (row.battery == "charging")
        m.battery = BatteryState::Charging;
    else if (row.battery == "battery")
        m.battery = BatteryState::OnBattery;
    else
        return std::nullopt;
    // A negative level stands for no number: "battery" with -1 is printed as "on battery", and the
    // JSON then has a state but no level.
    m.showsLevel = m.battery == BatteryState::OnBattery && row.level >= 0;
    m.level = row.level;
    return m;
}

// The rows decide the outcome as well as the text: with no link online the command ends through
// fail with noMouse. In JSON mode the object has been printed by then, so the caller gets both the
// object and the failure.
int printStatus(const std::vector<LinkRow>& rows, bool simulated, bool asJson, const std::string& noMouse) {
    bool any = false;
    for (const LinkRow& row : rows)
        any = any || row.online;
    if (asJson) {
        // Also without a mouse: a script reads the same object either way.
        JsonWriter json;
        json.beginObject().member("simulated", simulated).member("online", any).key("links").beginArray();
        for (const LinkRow& row : rows) {
            json.beginObject()
                .member("link", linkFacts(row.link).name)
                .member("receiver", row.present)
                .member("online", row.online);
            // An offline row has no battery key at all, while an online one that has not reported
            // has a null. A reader can so tell the two apart.
            if (row.online) {
                const std::optional<StatusMeaning>& b = row.battery;
                json.key("battery");
                if (!b) {
                    json.null();
                } else {
                    json.beginObject().member("state", batteryName(b->battery));
                    // Full always gives 100, whatever level the report held, and charging gives no
                    // level.
                    if (b->battery == BatteryState::Full) json.member("level", 100);
                    if (b->battery == BatteryState::OnBattery && b->showsLevel)
                        json.member("level", b->level);
                    json.endObject();
                }
            }
            json.endObject();
        }
        json.endArray().endObject();
        print(json.str());
    }
    if (!any) return fail(noMouse);
    if (asJson) return 0;
    std::string out;
    if (simulated) out += "(simulated mouse)\n";
    for (const LinkRow& row : rows) {
        out += linkFacts(row.link).description;
        out += ": ";
        if (row.online)
            out += "online, " + batteryText(row.battery);
        else if (row.present)
            out += "receiver found, mouse not answering";
        else
            out += "not found";
        out += '\n';
    }
    print(out);
    return 0;
}

// Why no mouse answers: a receiver that is there but refused to this user is no missing mouse, so
// the cause and the command that mends it are said instead.
std::string noMouseText(const std::vector<std::string>& refused) {
    return refused.empty() ? std::string(kNoMouseOnAnyLink)
                           : accessDeniedText(refused, udevRuleCommand(executableFolder()));
}

// The receivers' nodes refused to this user, looked at here (the running utility reports links only).
std::vector<std::string> refusedNodesHere() {
    std::string error;
    // This session is opened only to learn which nodes were refused. If it cannot open, the empty
    // list makes noMouseText fall back to the plain message.
    DeviceSession device;
    if (!device.open(error)) return {};
    device.stop();
    return device.deniedNodes();
}

bool anyOnline(const std::vector<LinkRow>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const LinkRow& r) { return r.online; });
}

} // namespace

// Links are taken from the running utility when there is one, and no receiver is then opened here
// unless all its rows are offline. Otherwise the session waits up to 3 seconds, for a battery
// report too, and returns sooner once every online link has reported.
int runStatus(const Arguments& args, const Context&) {
    const bool simulated = !SimulationRequest::fromEnvironment().simulate.empty();
    std::vector<LinkRow> rows;
    if (std::unique_ptr<ProgramLink> program = ProgramLink::find(locateDataFolder())) {
        std::vector<ProgramLinkRow> remote;
        std::string error;
        if (!program->links(remote, error)) return fail(printable(error));
        for (const ProgramLinkRow& r : remote)
            if (const std::optional<LinkKind> link = linkFromName(r.link))
                rows.push_back({*link, r.present, r.online, batteryOfRow(r)});
        // The refused nodes are looked up only when nothing is online, because that opens a second
        // device session beside the running utility and its text would not be printed anyway.
        return printStatus(rows, simulated, args.json,
                           noMouseText(anyOnline(rows) ? std::vector<std::string>{} : refusedNodesHere()));
    }

    std::string error;
    DeviceSession device;
    if (!device.open(error)) return fail(error);
    device.waitForMouse(kFindTimeout, true);
    device.stop();
    LinkState& links = device.links();
    for (LinkKind link : kStatusLinks) {
        const bool up = online(links, link);
        // Starts from the online state for links without a receiver family. For the others the
        // number of opened configurations replaces it, so a plugged receiver whose mouse sleeps
        // shows as present but not online.
        bool present = up;
        for (FamilyId family : kAllFamilies)
            if (linkOf(family) == link) present = device.family(family).configCount() > 0;
        rows.push_back({link, present, up, up ? device.collector().battery(link) : std::nullopt});
    }
    return printStatus(rows, device.simulated(), args.json, noMouseText(device.deniedNodes()));
}

namespace {

// The running utility selects the profile as its list does and sends all of it; the lines printed
// are those of an apply made here.
int applyThroughProgram(ProgramLink& program, const Arguments& args, const Context& context) {
    const StoreSnapshot snapshot = readStores(context.texts);
    size_t position = size_t(snapshot.current);
    if (!args.positionals.empty()) {
        const std::optional<size_t> found = findByNameOrPosition(snapshot.profiles, args.positionals[0]);
        if (!found) return fail("no profile named \"" + printable(args.positionals[0]) + "\"");
        position = *found;
    }
    const std::string link = program.link();
    const std::optional<LinkKind> via = linkFromName(link);
    if (!via) return fail(kNoMouseOnAnyLink);
    const ProfileRecord& profile = snapshot.profiles[position];
    // This is only the notice: the snapshot is constant and stays as it is. An index of 3 prints
    // nothing, 4 or more does.
    if (*via == LinkKind::Wireless2G4 && profile.pollingRate > kMaxPollingRate2G4)
        print("polling rate lowered to 1000 Hz for the 2.4 GHz receiver\n");
    print("applying \"" + lineText(fieldText(profile.name)) + "\" over the " + linkFacts(*via).description +
          "\n");
    // When stdout is a pipe it is buffered in blocks, so without the flush the line would show up
    // only after the sending is over.
    std::fflush(stdout);
    const ProgramLink::Progress progress = [](unsigned index, unsigned total,
                                              const std::vector<uint8_t>& bytes) {
        // Progress data comes from another process, so a step outside the total or too short to
        // describe is skipped. The buffer is zeroed first and the copy bounded by its size,
        // because commandDescription may read byte 2 of a command that came with only two.
        if (index >= total || bytes.size() < 2) return;
        CommandBuffer command;
        command.bytes.fill(0);
        std::copy_n(bytes.begin(), std::min(bytes.size(), command.bytes.size()), command.bytes.begin());
        print("[" + std::to_string(index + 1) + "/" + std::to_string(total) + "] " +
              commandDescription(command) + "\n");
        std::fflush(stdout);
    };
    unsigned sent = 0;
    std::string error;
    // The program's own profile name, as its list has it.
    if (!program.apply(utf16ToUtf8(fieldText(profile.name)), progress, sent, error))
        return fail(printable(error));
    print("done: " + std::to_string(sent) + " commands sent, settings saved\n");
    return 0;
}

} // namespace

// Order matters here: the write session is begun first, then the name is checked, the mouse found,
// the stores loaded, and only then is anything changed or sent.
int runApply(const Arguments& args, const Context& context) {
    if (std::unique_ptr<ProgramLink> program = ProgramLink::find(locateDataFolder()))
        return applyThroughProgram(*program, args, context);
    std::string error;
    std::optional<WriteSession> session = WriteSession::begin(error);
    if (!session) return fail(error);

    // The name is checked before the mouse is looked for, so a typo costs no waiting.
    std::optional<std::string> wanted;
    if (!args.positionals.empty()) {
        wanted = args.positionals[0];
        const StoreSnapshot snapshot = readStores(context.texts);
        if (!findByNameOrPosition(snapshot.profiles, *wanted))
            return fail("no profile named \"" + printable(args.positionals[0]) + "\"");
    }

    DeviceSession device;
    if (!device.open(error)) return fail(error);
    device.waitForMouse(kFindTimeout, false);
    LinkState& links = device.links();
    if (!links.anyLinkOnline()) {
        device.stop();
        return fail(kNoMouseOnAnyLink);
    }

    if (!session->loadStores(context.texts, error)) return fail(error);
    SettingsStore& store = session->settings();
    if (wanted) {
        // The name is looked up again because the position must belong to the store just loaded,
        // not to the earlier snapshot, which may have been read before a change.
        const std::optional<size_t> position = findByNameOrPosition(store.profilesCopy(), *wanted);
        if (!position || !store.selectProfile(int(*position)))
            return fail("no profile named \"" + printable(args.positionals[0]) + "\"");
    }
    // Set before applyProfile reads the store, so that the run is a full apply and not just a list
    // of differences.
    store.setFullApplyPending();

    // The session has a decoder of its own on a scratch store. Receiver reports that come in
    // during the apply must also reach the store that is saved here, so the collector passes them
    // on to this one.
    StatusDecoder decoder(store, links, device.ui());
    device.collector().forwardTo(&decoder);
    // The readers must be stopped before the decoder they call goes away, on every way out.
    struct StopReaders {
        // Locals are destroyed in reverse order, so this object, declared after the decoder, stops
        // the readers while the decoder still exists. The normal path has then already called
        // stop, which must therefore bear being called again.
        DeviceSession& device;
        ~StopReaders() { device.stop(); }
    } stopReaders{device};
    if (links.online2G4.load() != 0) {
        bool lowered = false;
        // The cap is written into the stored profile, not just into the frames, so the lowered
        // rate is what gets saved: index 5 becomes 3, index 2 stays.
        store.editCurrent([&](ProfileRecord& current) {
            if (current.pollingRate > kMaxPollingRate2G4) {
                current.pollingRate = kMaxPollingRate2G4;
                lowered = true;
            }
        });
        if (lowered) print("polling rate lowered to 1000 Hz for the 2.4 GHz receiver\n");
    }

    const ProfileRecord current = store.currentCopy();
    // The reset command opens a full apply, so the link chosen for it is the one to name. It may
    // be empty, and the text then says just "mouse".
    std::optional<LinkKind> via = linkForCommand(links, buildResetCommand());
    print("applying \"" + lineText(fieldText(current.name)) + "\" over the " +
          (via ? linkFacts(*via).description : "mouse") + "\n");
    std::fflush(stdout);

    Clock& clock = pacingClock(device.simulated());
    CommandSender sender(links, clock);
    // Either function may be empty when the session has no such link.
    sender.setWiredWrite(device.wiredWrite());
    sender.setBleWrite(device.bleWrite());
    const ApplyProgress progress = [](const ApplyStep& step) {
        // A step without a command prints no line, though its index still counts, so the numbers
        // shown may skip.
        if (!step.command) return;
        print("[" + std::to_string(step.index + 1) + "/" + std::to_string(step.total) + "] " +
              commandDescription(*step.command) + "\n");
        std::fflush(stdout);
    };
    ApplyActivity activity(clock);
    const ApplyResult result = applyProfile(store, sender, device.ui(), progress, &activity);

    device.stop();
    // By now the commands are out and the mouse has changed; only the saving failed, which the
    // message has to make plain.
    if (!result.saved)
        return fail("the profile was sent but the settings were not saved: " + printable(store.saveError()));
    print("done: " + std::to_string(result.commandsSent) + " commands sent, settings saved\n");
    return 0;
}

} // namespace velkaro::cli
