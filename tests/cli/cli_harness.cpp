// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli_harness.h"

#include "profiles/profile_defaults.h"
#include "support/test_paths.h"
#include "texts/utf16.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace velkaro::testing {

namespace {

// Size of the part of pro.data before its first profile record. writeSettings and readProfiles
// both rely on it, so they must keep using the same value.
constexpr size_t kHeaderSize = 164984;

// The texts the tests expect; the real language file may word things differently.
constexpr const char* kLanguageFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<texts>
  <text key="add_profile_text">Profile </text>
  <text key="add_macro_text">Macro </text>
  <text key="assign_macro_text">Macro: </text>
  <text key="keyboard_ctrl_text">Ctrl</text>
  <text key="keyboard_shift_text">Shift</text>
  <text key="keyboard_alt_text">Alt</text>
  <text key="keyboard_win_text">Win</text>
  <text key="left_click_text">Left click</text>
  <text key="right_click_text">Right click</text>
  <text key="wheel_click_text">Wheel click</text>
  <text key="forward_text">Forward</text>
  <text key="backward_text">Backward</text>
  <text key="dpi_cycle_text">DPI cycle</text>
  <text key="button_off_text">Off</text>
  <text key="scroll_up_text">Scroll up</text>
  <text key="scroll_down_text">Scroll down</text>
  <text key="copy_text">Copy</text>
  <text key="key_F1">F1</text>
  <text key="key_F5">F5</text>
  <text key="sleep_timer_3_text">Sleep after </text>
  <text key="sleep_timer_2_text">min</text>
  <text key="sleep_timer_1_text">Lights off after </text>
  <text key="light_mode_2_text">Static</text>
  <text key="light_mode_6_text">Colour wave</text>
  <text key="polling_rate_4_text">1000 Hz</text>
  <text key="polling_rate_7_text">8000 Hz</text>
  <text key="option_off_text">Off</text>
  <text key="option_on_text">On</text>
  <text key="lift_off_low_text">Low</text>
  <text key="lift_off_high_text">High</text>
</texts>
)";

// Does one read of at most 4096 bytes, so the caller must come back until open turns false. End of
// file and real errors close the stream; EINTR and EAGAIN leave it open for another try.
void drain(int fd, std::string& into, bool& open) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        into.append(buffer, size_t(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        open = false;
}

} // namespace

// root_ is built from folder_, which works because the class declares folder_ first; members are
// initialised in that order.
CliFixture::CliFixture() : root_(folder_.path()) {
    if (root_.empty()) ADD_FAILURE() << "no temporary folder";
    std::filesystem::create_directories(runtimeDir());
    std::filesystem::permissions(runtimeDir(), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(path("res"));
    std::ofstream(path("res/lan.xml")) << kLanguageFile;
}

CliFixture::~CliFixture() = default;

// Builds the child's environment in three layers: the inherited variables without those filtered
// out, then the fixture's own folders and keyboard layout, then what setEnv stored. Later layers
// win, so a test can replace even the fixture's values.
std::vector<std::string> CliFixture::environment() const {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = entry.substr(0, eq);
        // Nothing of the developer's own session may leak into the tool under test.
        if (name.rfind("VELKARO_", 0) == 0 || name == "XDG_RUNTIME_DIR" || name == "DISPLAY" ||
            name == "XDG_DATA_HOME")
            continue;
        // The split is at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
        env[name] = entry.substr(eq + 1);
    }
    env["VELKARO_DATA_DIR"] = dataDir();
    env["VELKARO_RES_DIR"] = path("res");
    env["VELKARO_KEYBOARD_LAYOUT"] = "us";
    env["XDG_RUNTIME_DIR"] = runtimeDir();
    for (const auto& [name, value] : env_) {
        // An empty value removes the variable, so setEnv("XDG_RUNTIME_DIR", "") runs the tool
        // without a runtime folder; a variable that is set but empty cannot be passed this way.
        if (value.empty())
            env.erase(name);
        else
            env[name] = value;
    }

    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);
    return envStrings;
}

namespace {

// velkaro-cli's argument and environment arrays as posix_spawn takes them, pointing into strings
// the object keeps.
struct SpawnArrays {
    SpawnArrays(const std::vector<std::string>& args, std::vector<std::string> environment)
        : env(std::move(environment)) {
        strings.push_back(test_paths::cli());
        strings.insert(strings.end(), args.begin(), args.end());
        // Pointers are taken only once the vector is complete: a later push_back could move the
        // strings and leave argv pointing at freed memory. Copying is deleted for a similar
        // reason, since a copy's pointers would still lead into the first object.
        for (std::string& s : strings)
            argv.push_back(s.data());
        // posix_spawn finds the end of both arrays by a null pointer.
        argv.push_back(nullptr);
        for (std::string& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
    }
    SpawnArrays(const SpawnArrays&) = delete;
    SpawnArrays& operator=(const SpawnArrays&) = delete;

    std::vector<std::string> strings;
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

} // namespace

// The caller owns the returned process and has to reap it with waitpid. The arrays may go when
// this returns, because the child has its own copy by then.
pid_t CliFixture::start(const std::vector<std::string>& args) const {
    SpawnArrays spawn(args, environment());
    auto& argv = spawn.argv;
    auto& envp = spawn.envp;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn leaves pid unspecified on failure, so it is set back to -1 for the caller.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Starts the tool with both outputs on pipes, reads them until both close or time runs out, then
// reaps the process and turns its status into the exit code.
RunResult CliFixture::run(const std::vector<std::string>& args, int timeoutSeconds) const {
    SpawnArrays spawn(args, environment());
    auto& argv = spawn.argv;
    auto& envp = spawn.envp;

    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the pipe ends themselves out of the started program; the copies that dup2
    // makes on 1 and 2 do not carry the flag and stay open there.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    RunResult result;
    if (spawned != 0) {
        // posix_spawn returns the error number instead of setting errno, so the message is made
        // from the return value.
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool outOpen = true;
    bool errOpen = true;
    bool timedOut = false;
    // Both pipes are read while the tool runs, since it would block on a full pipe if its output
    // were read only after the exit. The loop can end because the parent closed its write ends
    // above; with those open, end of file would never come.
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is worked out anew each round, so steady output cannot extend the limit.
        // When poll itself times out, the next round arrives here and kills the tool.
        if (left.count() <= 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // poll ignores a negative descriptor and reports no events for it, so a finished stream
        // drops out while the other is still read.
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        if (::poll(fds, 2, int(left.count())) < 0 && errno != EINTR) break;
        // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the read
        // must still happen to see the end of file.
        if (fds[0].revents != 0) drain(outPipe[0], result.out, outOpen);
        if (fds[1].revents != 0) drain(errPipe[0], result.err, errOpen);
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    // Runs after a time-out too, so the killed process is reaped and leaves no zombie; an
    // interrupted wait is repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) ADD_FAILURE() << "velkaro-cli did not finish within " << timeoutSeconds << " s";
    result.exitCode = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Lays out pro.data as a header, zero except for the current index in its first bytes, followed by
// the raw records. Two profiles give 164984 + 2 * sizeof(ProfileRecord) bytes, from which
// readProfiles works out the count of 2 again.
void CliFixture::writeSettings(int32_t current, const std::vector<ProfileRecord>& profiles) const {
    std::filesystem::create_directories(dataDir() + "ms_2");
    std::vector<uint8_t> bytes(kHeaderSize, 0);
    std::memcpy(bytes.data(), &current, sizeof current);
    const auto* records = reinterpret_cast<const uint8_t*>(profiles.data());
    bytes.insert(bytes.end(), records, records + profiles.size() * sizeof(ProfileRecord));
    writeBytes(dataDir() + "ms_2/pro.data", bytes.data(), bytes.size());
}

// macro.data has no header: the records start at byte 0 and the file's size alone tells how many
// there are.
void CliFixture::writeMacros(const std::vector<MacroRecord>& macros) const {
    std::filesystem::create_directories(dataDir() + "ms_2");
    writeBytes(dataDir() + "ms_2/macro.data", macros.data(), macros.size() * sizeof(MacroRecord));
}

std::vector<ProfileRecord> CliFixture::readProfiles(int32_t* current) const {
    const std::vector<uint8_t> bytes = readBytes(dataDir() + "ms_2/pro.data");
    std::vector<ProfileRecord> profiles;
    // A missing file reads as empty and ends here as well; the result is then empty and *current
    // keeps the caller's value.
    if (bytes.size() < kHeaderSize) return profiles;
    if (current != nullptr) std::memcpy(current, bytes.data(), sizeof *current);
    // The division rounds down, so an incomplete record at the end is left out.
    profiles.resize((bytes.size() - kHeaderSize) / sizeof(ProfileRecord));
    std::memcpy(static_cast<void*>(profiles.data()), bytes.data() + kHeaderSize,
                profiles.size() * sizeof(ProfileRecord));
    return profiles;
}

std::vector<MacroRecord> CliFixture::readMacros() const {
    const std::vector<uint8_t> bytes = readBytes(dataDir() + "ms_2/macro.data");
    std::vector<MacroRecord> macros(bytes.size() / sizeof(MacroRecord));
    std::memcpy(static_cast<void*>(macros.data()), bytes.data(), macros.size() * sizeof(MacroRecord));
    return macros;
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    // With the error code, a path that cannot be examined gives false instead of an exception.
    return std::filesystem::exists(path, ignored);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const void* data, size_t size) {
    // Replaces the whole content. The stream creates the file but not its folder, which is why the
    // writers above create ms_2 first.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

// A final newline adds no empty line, but empty lines between others are kept: "a\n\nb\n" gives
// "a", "" and "b", and an empty text gives nothing.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

ProfileRecord namedProfile(const std::u16string& name) {
    // Everything but the name comes from the program's own defaults for a new profile.
    ProfileRecord record = newProfileRecord();
    copyToField(record.name, name);
    return record;
}

MacroRecord namedMacro(const std::u16string& name, std::vector<MacroEvent> events) {
    MacroRecord macro{};
    copyToField(macro.name, name);
    macro.eventCount = int32_t(events.size());
    // The second bound keeps the copy inside the record's fixed array; slots beyond the given
    // events keep their initial values.
    for (size_t i = 0; i < events.size() && i < size_t(kMaxMacroSteps); ++i)
        macro.events[i] = events[i];
    return macro;
}

} // namespace velkaro::testing
