// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/start_up_trace.h"

#include "platform/debug_log.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <time.h>
#include <unistd.h>

namespace velkaro::startup {

namespace {

using Clock = std::chrono::steady_clock;

struct Trace {
    bool begun = false;
    bool reported = false;
    Clock::time_point origin;
    std::vector<Phase> phases;
};

Trace& trace() {
    static Trace t;
    return t;
}

// Milliseconds between the process's start (field 22 of /proc/self/stat, in clock ticks since
// boot) and now; -1 when the kernel does not say.
double millisecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The command name may hold spaces and parentheses: the fields follow its last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int n = 3; n <= 22 && fields >> field; ++n)
        if (n == 22) startTicks = std::stoull(field);
    const long hz = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (startTicks == 0 || hz <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - double(startTicks) * 1000.0 / double(hz);
}

double since(Clock::time_point origin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - origin).count();
}

} // namespace

void begin() {
    Trace& t = trace();
    if (t.begun) return;
    t.begun = true;
    t.origin = Clock::now();
    if (debugEnabled()) {
        const double beforeMain = millisecondsSinceProcessStart();
        if (beforeMain >= 0) t.phases.push_back({"before main (loader, static constructors)", -beforeMain});
    }
}

void mark(const char* phase) {
    Trace& t = trace();
    // Windows opened later mark their phases too; only the start counts.
    if (t.reported) return;
    if (!t.begun) begin();
    t.phases.push_back({phase, since(t.origin)});
}

std::vector<Phase> phases() {
    return trace().phases;
}

void report() {
    Trace& t = trace();
    if (t.reported) return;
    t.reported = true;
    if (!debugEnabled()) return;
    double previous = 0;
    for (const Phase& p : t.phases) {
        if (p.millisecondsSinceMain < 0) {
            debugLine("start-up: %-44s %7.1f ms %8.1f ms", p.name.c_str(), -p.millisecondsSinceMain,
                      p.millisecondsSinceMain);
            continue;
        }
        debugLine("start-up: %-44s %7.1f ms %8.1f ms", p.name.c_str(), p.millisecondsSinceMain - previous,
                  p.millisecondsSinceMain);
        previous = p.millisecondsSinceMain;
    }
}

} // namespace velkaro::startup
