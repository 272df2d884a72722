// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/debug_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace velkaro {

namespace {

bool enabledByEnvironment() {
    // The environment is read once, at the first call, and later changes to it have no effect.
    // Threads that arrive together wait for that one initialisation.
    static const bool enabled = [] {
        const char* value = std::getenv("VELKARO_DEBUG");
        // Only the first character counts: "1" and "no" turn the lines on, an empty value, "0" and
        // "01" leave them off.
        return value != nullptr && *value != '\0' && *value != '0';
    }();
    return enabled;
}

std::atomic<bool> capturing{false};

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> function;
    return function;
}

void emit(const char* line) {
    if (enabledByEnvironment()) {
        // One write per line, so lines from the reader threads and the worker never interleave.
        std::fprintf(stderr, "velkaro: %s\n", line);
    }
    if (capturing.load()) {
        std::lock_guard lock(sinkMutex());
        // Tested again under the lock, because setDebugSink may have emptied the sink after
        // capturing was read.
        if (sink()) sink()(line);
    }
}

} // namespace

bool debugEnabled() {
    return enabledByEnvironment() || capturing.load();
}

void debugLine(const char* format, ...) {
    if (!debugEnabled()) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // A line longer than 511 characters is cut to fit; debugLog passes its text on whole.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    emit(line);
}

void debugLog(const std::string& line) {
    if (!debugEnabled()) return;
    emit(line.c_str());
}

std::string reasonText(const std::string& reason) {
    return reason.empty() ? std::string("no reason given") : reason;
}

void setDebugSink(std::function<void(const std::string&)> function) {
    // emit calls the sink under this same mutex, so taking it waits for a call in progress before
    // the function is replaced.
    std::lock_guard lock(sinkMutex());
    sink() = std::move(function);
    capturing.store(static_cast<bool>(sink()));
}

} // namespace velkaro
