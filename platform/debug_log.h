// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Diagnostic lines for whoever looks into a real device: silent unless VELKARO_DEBUG is set, then
// one line per call on standard error. They carry no behaviour.
//
// Failures that end as a false or -1 leave one line here with their cause: what was tried, on
// what, and why it failed (hid_error's text, or strerror of the errno).

#include <functional>
#include <string>

namespace velkaro {

// True when lines are written or captured; callers may skip building a costly line otherwise.
bool debugEnabled();
void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line of text as it is.
void debugLog(const std::string& line);
// A failure's reason as a line shows it: the reason, or "no reason given" when nothing said one.
std::string reasonText(const std::string& reason);

// For tests: while set, every line also goes to the sink, whether or not VELKARO_DEBUG is set.
// An empty function ends the capture. The sink runs under a lock shared by all threads, so it
// must be short and must not log itself; once setDebugSink returns, the old sink is never called
// again.
void setDebugSink(std::function<void(const std::string&)> sink);

} // namespace velkaro
