// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private Xvfb for one test suite, programs run against it (xdotool, setxkbmap), and environment
// variables set for the length of a test.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velkaro::testing {

inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) return {};
        start = end + 1;
    }
}

// Starts a program with its output silenced (or, with `keepErrors`, its error output shown); the
// pid, or -1. Descriptors opened without close-on-exec are inherited.
inline pid_t spawnQuiet(const std::vector<std::string>& args, bool keepErrors = false) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!keepErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

inline bool runToCompletion(const std::vector<std::string>& args, bool keepErrors = false) {
    const pid_t pid = spawnQuiet(args, keepErrors);
    if (pid < 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class XTestServer {
  public:
    XTestServer() = default;
    XTestServer(const XTestServer&) = delete;
    XTestServer& operator=(const XTestServer&) = delete;
    ~XTestServer() { stop(); }

    static bool installed() { return !findProgram("Xvfb").empty(); }

    // False when Xvfb is missing or did not come up.
    bool start() {
        const std::string xvfb = findProgram("Xvfb");
        if (xvfb.empty()) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        // Xvfb picks a free display and writes its number once it accepts clients: no waiting on time,
        // no guessing of numbers. Without -noreset it would start over each time its last client
        // left, and refuse the clients that come meanwhile.
        pid_ = spawnQuiet({xvfb, "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp",
                           "-screen", "0", "320x240x24"});
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(fds[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        display_.clear();
    }

    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// `xdotool ARGS...` on the display in $DISPLAY; it has reached the server when this returns, since
// xdotool closes its connection with a round trip.
inline bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> all{findProgram("xdotool")};
    all.insert(all.end(), args.begin(), args.end());
    return !all[0].empty() && runToCompletion(all, true);
}

// A display number that no server on this machine answers.
inline std::string unusedDisplay() {
    for (int n = 4000;; ++n) {
        const std::string number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock")) {
            return ":" + number;
        }
    }
}

// Sets (or, with nullopt, removes) an environment variable and puts the old value back at the end.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace velkaro::testing
