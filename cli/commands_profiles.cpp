// SPDX-License-Identifier: GPL-3.0-or-later
// list, show, macros and the export and import of profiles and macros.

#include "cli/commands.h"
#include "cli/name_lookup.h"

#include <cerrno>
#include <cstring>

#include "cli/output.h"
#include "cli/program_link.h"
#include "cli/resources.h"
#include "cli/store_access.h"
#include "platform/atomic_file.h"
#include "profiles/data_folder.h"
#include "profiles/profile_files.h"
#include "profiles/unique_names.h"
#include "texts/utf16.h"

#include <filesystem>

namespace velkaro::cli {

namespace {

// Reads the stored profiles and macros for listing and export, and brings new ones in from files.
// The reading commands work on a StoreSnapshot from readStores, find an entry by name or position,
// and print it as text or JSON. The importing commands first look for a running utility and let it
// do the import; without one they begin a WriteSession, check the file, load the stores, and
// import into them. The order of these steps matters, because the file check must come before the
// stores are loaded.
std::string utf8(std::u16string_view text) {
    return lineText(text);
}

std::string quotedName(std::string_view name) {
    return "\"" + printable(name) + "\"";
}

// Refuses a file that cannot give one whole record before anything is touched, so a failed
// import writes nothing (not even the first-run file).
bool checkRecordFile(const std::string& path, size_t recordSize, std::string& error) {
    std::vector<std::byte> bytes;
    const ReadStatus status = readFile(path, bytes, recordSize);
    switch (status) {
    case ReadStatus::Ok:
        break;
    case ReadStatus::Missing:
        error = printable(path) + ": no such file";
        return false;
    case ReadStatus::NotRegular:
        error = printable(path) + ": not a regular file";
        return false;
    case ReadStatus::Failed:
        error = printable(path) + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    if (bytes.size() < recordSize) {
        error = printable(path) + ": " + std::to_string(bytes.size()) + " bytes, shorter than one record (" +
                std::to_string(recordSize) + " bytes)";
        return false;
    }
    return true;
}

// Accepts a name or a position. Empty means nothing matched, with error ready to be passed to
// fail.
std::optional<size_t> resolveProfile(const StoreSnapshot& snapshot, const std::string& name,
                                     std::string& error) {
    const std::optional<size_t> found = findByNameOrPosition(snapshot.profiles, name);
    if (!found) error = "no profile named " + quotedName(name);
    return found;
}

// The utility is another process and may have another working directory, so a relative path must
// be made complete here. If that fails, the path goes on as it was given.
std::string absolute(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.string();
}

// The running utility imports the file itself; the file is checked here first, so its errors
// read as they do without the utility.
int importThroughProgram(ProgramLink& program, const std::string& path, size_t recordSize, bool profile) {
    std::string error;
    if (!checkRecordFile(path, recordSize, error)) return fail(error);
    std::string name;
    const bool done = profile ? program.importProfile(absolute(path), name, error)
                              : program.importMacro(absolute(path), name, error);
    if (!done) return fail(printable(error));
    // The name printed is the one the utility sends back, which need not be the one in the file.
    print(lineText(utf8ToUtf16(name)) + "\n");
    return 0;
}

} // namespace

// Relies on readStores giving at least one profile and a current index inside the list, because
// the JSON output looks up the current name directly.
int runList(const Arguments& args, const Context& context) {
    const StoreSnapshot snapshot = readStores(context.texts);
    if (args.json) {
        JsonWriter json;
        json.beginObject().key("profiles").beginArray();
        for (size_t i = 0; i < snapshot.profiles.size(); ++i) {
            json.beginObject()
                .member("name", fieldText(snapshot.profiles[i].name))
                .member("current", int(i) == snapshot.current)
                .endObject();
        }
        json.endArray()
            .member("current", fieldText(snapshot.profiles[size_t(snapshot.current)].name))
            .endObject();
        print(json.str());
        return 0;
    }
    std::string out;
    for (size_t i = 0; i < snapshot.profiles.size(); ++i) {
        out += int(i) == snapshot.current ? "* " : "  ";
        out += utf8(fieldText(snapshot.profiles[i].name));
        out += '\n';
    }
    print(out);
    return 0;
}

// Shows the current profile when no name is given. The current mark is worked out after the
// lookup, so naming the current profile still shows it as current.
int runShow(const Arguments& args, const Context& context) {
    const StoreSnapshot snapshot = readStores(context.texts);
    size_t position = size_t(snapshot.current);
    if (!args.positionals.empty()) {
        std::string error;
        const std::optional<size_t> found = resolveProfile(snapshot, args.positionals[0], error);
        if (!found) return fail(error);
        position = *found;
    }
    const ProfileRecord& profile = snapshot.profiles[position];
    const bool isCurrent = int(position) == snapshot.current;
    if (args.json) {
        JsonWriter json;
        profileJson(json, profile, isCurrent, context.texts, context.keyName);
        print(json.str());
    } else {
        print(profileText(profile, isCurrent, context.texts, context.keyName));
    }
    return 0;
}

// The JSON is a bare array here, not an object as in runList. Each entry's steps are written by
// macroStepsJson after the key, so the key call must come right before it.
int runMacros(const Arguments& args, const Context& context) {
    const StoreSnapshot snapshot = readStores(context.texts);
    if (args.json) {
        JsonWriter json;
        json.beginArray();
        for (const MacroRecord& macro : snapshot.macros) {
            json.beginObject().member("name", fieldText(macro.name)).key("steps");
            macroStepsJson(json, macro.events, storedStepCount(macro), context.keyName);
            json.endObject();
        }
        json.endArray();
        print(json.str());
        return 0;
    }
    std::string out;
    for (const MacroRecord& macro : snapshot.macros) {
        // The count is taken from the record once and passed on, so the number shown and the steps
        // listed agree. One step reads "(1 step)", none reads "(0 steps)" with no second line.
        const int steps = storedStepCount(macro);
        out +=
            utf8(fieldText(macro.name)) + "  (" + std::to_string(steps) + (steps == 1 ? " step)" : " steps)");
        if (steps > 0) out += "\n    " + macroStepsText(macro.events, steps, context.keyName);
        out += '\n';
    }
    print(out);
    return 0;
}

// Expects two positionals, the profile's name or position and then the target path. On success it
// prints the profile's stored name, not the path.
int runExport(const Arguments& args, const Context& context) {
    const StoreSnapshot snapshot = readStores(context.texts);
    std::string error;
    const std::optional<size_t> found = resolveProfile(snapshot, args.positionals[0], error);
    if (!found) return fail(error);
    const FileResult result = exportProfile(args.positionals[1], snapshot.profiles[*found]);
    if (!result.ok()) return fail(printable(result.message));
    print(utf8(fieldText(snapshot.profiles[*found].name)) + "\n");
    return 0;
}

// Works as runExport does, on the macro list, with its own message since resolveProfile searches
// profiles only.
int runExportMacro(const Arguments& args, const Context& context) {
    const StoreSnapshot snapshot = readStores(context.texts);
    const std::optional<size_t> found = findByNameOrPosition(snapshot.macros, args.positionals[0]);
    if (!found) return fail("no macro named " + quotedName(args.positionals[0]));
    const FileResult result = exportMacro(args.positionals[1], snapshot.macros[*found]);
    if (!result.ok()) return fail(printable(result.message));
    print(utf8(fieldText(snapshot.macros[*found].name)) + "\n");
    return 0;
}

// Expects the path as its first positional. A profile can bring macros with it, which is why both
// stores are handed to the import.
int runImport(const Arguments& args, const Context& context) {
    const std::string& path = args.positionals[0];
    if (std::unique_ptr<ProgramLink> program = ProgramLink::find(locateDataFolder()))
        return importThroughProgram(*program, path, sizeof(ProfileRecord), true);
    std::string error;
    // The session lasts until the function returns, so loading, importing and saving all happen
    // within it.
    std::optional<WriteSession> session = WriteSession::begin(error);
    if (!session) return fail(error);
    if (!checkRecordFile(path, sizeof(ProfileRecord), error)) return fail(error);
    if (!session->loadStores(context.texts, error)) return fail(error);

    const ProfileImportResult result = importProfile(path, session->settings(), session->macros());
    if (!result.ok()) return fail(printable(result.message));
    // Tested before the separate save below: a failed save inside the import must end the command
    // with its own error.
    if (!result.saved) return fail("the import was not saved: " + printable(result.saveError));
    // Without macros nothing was saved yet, and the tool has no apply to save for it.
    if (result.macroPositions.empty() && !session->settings().saveSettings())
        return fail("the import was not saved: " + printable(session->settings().saveError()));
    // Prints the name the profile got in the store, which callers should use from then on.
    print(utf8(result.name) + "\n");
    return 0;
}

// Follows the same order as runImport. No extra save is needed here: the result's saved flag
// already tells whether the macro store was written.
int runImportMacro(const Arguments& args, const Context& context) {
    const std::string& path = args.positionals[0];
    if (std::unique_ptr<ProgramLink> program = ProgramLink::find(locateDataFolder()))
        return importThroughProgram(*program, path, sizeof(MacroRecord), false);
    std::string error;
    std::optional<WriteSession> session = WriteSession::begin(error);
    if (!session) return fail(error);
    if (!checkRecordFile(path, sizeof(MacroRecord), error)) return fail(error);
    if (!session->loadStores(context.texts, error)) return fail(error);

    const MacroImportResult result = importMacro(path, session->macros());
    if (!result.ok()) return fail(printable(result.message));
    if (!result.saved) return fail("the macro was not saved: " + printable(session->macros().saveError()));
    print(utf8(result.name) + "\n");
    return 0;
}

} // namespace velkaro::cli
