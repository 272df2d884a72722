// SPDX-License-Identifier: GPL-3.0-or-later
// frames: what an apply would write on a link; decode: what a status report means.

#include "cli/commands.h"
#include "cli/hex.h"
#include "cli/name_lookup.h"
#include "cli/output.h"
#include "cli/resources.h"
#include "cli/store_access.h"
#include "platform/atomic_file.h"
#include "profiles/unique_names.h"
#include "protocol/apply_plan.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "texts/utf16.h"

#include <cstring>

namespace velkaro::cli {

namespace {

// Shows protocol data without opening a device session: the reports an apply would write on a
// link, and the meaning of a status report given as hex. Both commands settle the link first
// through chosenLink, since framing and decoding depend on it, and treat a bad link as a usage
// error. Frames then builds a plan from a stored profile, either in full or against a profile
// file, and prints each report as a hex line. Decode turns the bytes into one StatusMeaning and
// prints that as JSON or text.
constexpr size_t kMaxDecodedBytes = 300;

// Without a link argument the 4K receiver is taken. An empty result means the name was unknown,
// and only then is error filled.
std::optional<LinkKind> chosenLink(const Arguments& args, std::string& error) {
    if (!args.link) return LinkKind::Wireless4K;
    const std::optional<LinkKind> link = linkFromName(*args.link);
    if (!link) error = "unknown link \"" + printable(*args.link) + "\" (wired, 4k, 4kalt, 2g4 or ble)";
    return link;
}

// Loads a raw profile record from a file. On failure error holds the whole message, path included,
// and record is left untouched.
bool readProfileFile(const std::string& path, ProfileRecord& record, std::string& error) {
    std::vector<std::byte> bytes;
    const ReadStatus status = readFile(path, bytes, sizeof(ProfileRecord));
    if (status != ReadStatus::Ok) {
        error = printable(path) + (status == ReadStatus::Missing      ? ": no such file"
                                   : status == ReadStatus::NotRegular ? ": not a regular file"
                                                                      : ": cannot be read");
        return false;
    }
    // The copy below always reads a full record, so a shorter file has to be turned away first.
    if (bytes.size() < sizeof(ProfileRecord)) {
        error = printable(path) + ": " + std::to_string(bytes.size()) + " bytes, shorter than one profile (" +
                std::to_string(sizeof(ProfileRecord)) + " bytes)";
        return false;
    }
    // The file is the record's memory image, so ProfileRecord has to stay trivially copyable, and
    // a change to its layout changes which files can be read.
    std::memcpy(static_cast<void*>(&record), bytes.data(), sizeof record);
    return true;
}

// These words are the "kind" values in the JSON output, so renaming one changes what scripts read.
// The switch has no default, which lets the compiler warn when a new kind is added; the last
// return covers a value outside the enum.
const char* kindName(StatusKind kind) {
    switch (kind) {
    case StatusKind::Ignored:
        return "ignored";
    case StatusKind::DpiStage:
        return "dpiStage";
    case StatusKind::PollingRate:
        return "pollingRate";
    case StatusKind::Battery:
        return "battery";
    case StatusKind::Acknowledge:
        return "acknowledge";
    case StatusKind::Info:
        return "info";
    case StatusKind::LightingMode:
        return "lightingMode";
    case StatusKind::Confirm:
        return "confirm";
    }
    return "ignored";
}

} // namespace

// Uses the current profile unless one is named. A name that matches nothing ends with fail, unlike
// a wrong link, which goes to usage.
int runFrames(const Arguments& args, const Context& context) {
    std::string error;
    const std::optional<LinkKind> link = chosenLink(args, error);
    if (!link) return usage(error);

    const StoreSnapshot snapshot = readStores(context.texts);
    size_t position = size_t(snapshot.current);
    if (args.profile) {
        const std::optional<size_t> found = findByNameOrPosition(snapshot.profiles, *args.profile);
        if (!found) return fail("no profile named \"" + printable(*args.profile) + "\"");
        position = *found;
    }
    const ProfileRecord& profile = snapshot.profiles[position];

    std::vector<CommandBuffer> plan;
    if (args.since) {
        // With a profile file the plan holds what changed from that file to the chosen profile, so
        // the file must be a complete record.
        ProfileRecord since;
        if (!readProfileFile(*args.since, since, error)) return fail(error);
        plan = planApply(profile, since, false);
    } else {
        // The profile is compared with itself and so has no differences; it is the last argument
        // that asks for the full plan.
        plan = planApply(profile, profile, true);
    }

    std::string out;
    for (const CommandBuffer& command : plan) {
        // One command may need several reports on a link, so there can be more lines than
        // commands.
        for (const std::vector<uint8_t>& report : reportsForLink(*link, command)) {
            out += hexLine(report);
            out += '\n';
        }
    }
    print(out);
    return 0;
}

int runDecode(const Arguments& args, const Context&) {
    std::string error;
    const std::optional<LinkKind> link = chosenLink(args, error);
    if (!link) return usage(error);
    const std::optional<std::vector<uint8_t>> bytes =
        parseHexBytes(args.positionals, kMaxDecodedBytes, error);
    if (!bytes) return usage(error);

    // The link is passed along because the same bytes are read according to the link they came
    // from.
    const StatusMeaning m = decodeStatusReport(*link, bytes->data(), bytes->size());
    if (args.json) {
        JsonWriter json;
        json.beginObject()
            .member("link", linkFacts(*link).name)
            .member("kind", kindName(m.kind))
            .member("description", describeStatus(m));
        // An ignored report still gives an object and exit code 0, but without these raw fields.
        if (m.kind != StatusKind::Ignored)
            json.member("subType", int(m.subType)).member("value", int(m.value));
        switch (m.kind) {
        case StatusKind::DpiStage:
            // Stages count from zero inside and from one in the output: stored stage 0 is printed
            // as 1.
            json.member("dpiStage", int64_t(m.dpiStage) + 1);
            break;
        case StatusKind::PollingRate:
            json.key("pollingRate");
            // A polling report may carry no usable rate. The key is written all the same, with
            // null, so a reader always finds it for this kind.
            if (m.pollingRate)
                json.value(int64_t(*m.pollingRate));
            else
                json.null();
            break;
        case StatusKind::Battery:
            json.member("battery", batteryName(m.battery)).member("drivesLinkFlag", m.drivesLinkFlag);
            // The level is given only where it means something: the reported one on battery when
            // it can be shown, a fixed 100 when full, none while charging.
            if (m.battery == BatteryState::OnBattery && m.showsLevel) json.member("level", m.level);
            if (m.battery == BatteryState::Full) json.member("level", 100);
            break;
        case StatusKind::Acknowledge:
            json.member("acknowledged", m.ackReceived);
            break;
        case StatusKind::LightingMode:
            json.member("lightingMode", int64_t(m.lightingMode));
            break;
        default:
            break;
        }
        // Written for every kind, ignored ones included.
        json.member("savesProfile", m.storesProfile).endObject();
        print(json.str());
        return 0;
    }
    std::string out = describeStatus(m) + "\n";
    if (m.storesProfile) out += "the profile is updated and saved; the next apply does not send it back\n";
    if (m.kind == StatusKind::Battery && m.drivesLinkFlag)
        out += "keeps the link's online state and silence timer\n";
    print(out);
    return 0;
}

} // namespace velkaro::cli
