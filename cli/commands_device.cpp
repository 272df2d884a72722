// SPDX-License-Identifier: GPL-3.0-or-later
// status and apply: the mouse itself, on the three HID receiver links.

#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/hex.h"
#include "cli/output.h"
#include "cli/resources.h"
#include "cli/store_access.h"
#include "platform/run_time_library.h"
#include "platform/udev_rule.h"
#include "profiles/unique_names.h"
#include "protocol/apply_profile.h"
#include "protocol/command_sender.h"
#include "protocol/config_commands.h"
#include "protocol/status_decoder.h"
#include "texts/utf16.h"
#include "wiring/seams.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

namespace velkaro::cli {

namespace {

constexpr std::chrono::milliseconds kFindTimeout{3000};
// Over 2.4 GHz the page caps the polling rate at this index (1000 Hz).
constexpr int32_t kMaxPollingRate2G4 = 3;

bool online(LinkState& links, LinkKind link) {
    const std::atomic<int32_t>* flag = onlineFlagOf(links, link);
    return flag != nullptr && flag->load() != 0;
}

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

int runStatus(const Arguments& args, const Context&) {
    std::string error;
    DeviceSession device;
    if (!device.open(error)) return fail(error);
    device.waitForMouse(kFindTimeout, true);
    device.stop();

    LinkState& links = device.links();
    bool any = false;
    for (FamilyId family : kAllFamilies)
        any = any || online(links, linkOf(family));
    // A receiver that is there but refused to this user is no missing mouse: say why, and how to mend it.
    const std::vector<std::string> denied = device.deniedNodes();
    if (!any && !denied.empty()) return fail(accessDeniedText(denied, udevRuleCommand(executableFolder())));
    if (!any) return fail("no mouse found on the 2.4 GHz or 4K receiver");

    if (args.json) {
        JsonWriter json;
        json.beginObject().member("simulated", device.simulated()).key("links").beginArray();
        for (FamilyId family : kAllFamilies) {
            const LinkKind link = linkOf(family);
            const bool up = online(links, link);
            json.beginObject()
                .member("link", linkFacts(link).name)
                .member("receiver", device.family(family).configCount() > 0)
                .member("online", up);
            if (up) {
                const std::optional<StatusMeaning> b = device.collector().battery(link);
                json.key("battery");
                if (!b) {
                    json.null();
                } else {
                    json.beginObject().member("state", batteryName(b->battery));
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
        return 0;
    }
    std::string out;
    if (device.simulated()) out += "(simulated mouse)\n";
    for (FamilyId family : kAllFamilies) {
        const LinkKind link = linkOf(family);
        out += linkFacts(link).description;
        out += ": ";
        if (online(links, link))
            out += "online, " + batteryText(device.collector().battery(link));
        else if (device.family(family).configCount() > 0)
            out += "receiver found, mouse not answering";
        else
            out += "not found";
        out += '\n';
    }
    print(out);
    return 0;
}

int runApply(const Arguments& args, const Context& context) {
    std::string error;
    std::optional<WriteSession> session = WriteSession::begin(error);
    if (!session) return fail(error);

    // The name is checked before the mouse is looked for, so a typo costs no waiting.
    std::optional<std::u16string> wanted;
    if (!args.positionals.empty()) {
        wanted = utf8ToUtf16(args.positionals[0]);
        const StoreSnapshot snapshot = readStores(context.texts);
        if (!findNamePosition(snapshot.profiles, *wanted))
            return fail("no profile named \"" + printable(args.positionals[0]) + "\"");
    }

    DeviceSession device;
    if (!device.open(error)) return fail(error);
    device.waitForMouse(kFindTimeout, false);
    LinkState& links = device.links();
    if (!links.anyLinkOnline()) {
        device.stop();
        return fail("no mouse found on the 2.4 GHz or 4K receiver");
    }

    if (!session->loadStores(context.texts, error)) return fail(error);
    SettingsStore& store = session->settings();
    if (wanted) {
        const std::optional<size_t> position = store.findNamePosition(*wanted);
        if (!position || !store.selectProfile(int(*position)))
            return fail("no profile named \"" + printable(args.positionals[0]) + "\"");
    }
    store.setFullApplyPending();

    StatusDecoder decoder(store, links, device.ui());
    device.collector().forwardTo(&decoder);
    // The readers must be stopped before the decoder they call goes away, on every way out.
    struct StopReaders {
        DeviceSession& device;
        ~StopReaders() { device.stop(); }
    } stopReaders{device};
    if (links.online2G4.load() != 0) {
        bool lowered = false;
        store.editCurrent([&](ProfileRecord& current) {
            if (current.pollingRate > kMaxPollingRate2G4) {
                current.pollingRate = kMaxPollingRate2G4;
                lowered = true;
            }
        });
        if (lowered) print("polling rate lowered to 1000 Hz for the 2.4 GHz receiver\n");
    }

    const ProfileRecord current = store.currentCopy();
    std::optional<LinkKind> via = linkForCommand(links, buildResetCommand());
    print("applying \"" + lineText(fieldText(current.name)) + "\" over the " +
          (via ? linkFacts(*via).description : "mouse") + "\n");
    std::fflush(stdout);

    Clock& clock = pacingClock(device.simulated());
    CommandSender sender(links, clock);
    const ApplyProgress progress = [](const ApplyStep& step) {
        if (!step.command) return;
        print("[" + std::to_string(step.index + 1) + "/" + std::to_string(step.total) + "] " +
              commandDescription(*step.command) + "\n");
        std::fflush(stdout);
    };
    ApplyActivity activity(clock);
    const ApplyResult result = applyProfile(store, sender, device.ui(), progress, &activity);

    device.stop();
    if (!result.saved)
        return fail("the profile was sent but " + store.settingsPath() + " could not be written");
    print("done: " + std::to_string(result.commandsSent) + " commands sent, settings saved\n");
    return 0;
}

} // namespace velkaro::cli
