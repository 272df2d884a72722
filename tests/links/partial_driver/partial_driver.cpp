// SPDX-License-Identifier: GPL-3.0-or-later
// A driver library with three of the eleven entry points, for the wired link's tests; it keeps a
// log of its calls that the test reads through one more export.

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string& log() {
    static std::string text;
    return text;
}

void add(const std::string& call) {
    if (!log().empty()) log() += ' ';
    log() += call;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t Set_VIDPID(int32_t vendorId, int32_t productId) {
    char text[32];
    std::snprintf(text, sizeof text, "Set_VIDPID(%04X,%04X)", unsigned(vendorId), unsigned(productId));
    add(text);
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t Open_ReportDevice(void) {
    add("Open_ReportDevice");
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t Close_ReportDevice(void) {
    add("Close_ReportDevice");
    return 1;
}

extern "C" __attribute__((visibility("default"))) const char* partial_driver_calls(void) {
    return log().c_str();
}
