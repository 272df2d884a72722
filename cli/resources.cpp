// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/resources.h"

#include "platform/atomic_file.h"
#include "platform/run_time_library.h"
#include "texts/utf16.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace velkaro::cli {

namespace {

std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

std::string loadLanguageFile(LanguageFile& texts) {
    std::vector<std::string> candidates;
    if (const std::string env = nonEmptyEnv("VELKARO_RES_DIR"); !env.empty())
        candidates.push_back(withSlash(env));
    if (const std::string exe = executableFolder(); !exe.empty()) {
        candidates.push_back(exe + "../res/");
        candidates.push_back(exe + "res/");
        candidates.push_back(exe + "../share/velkaro/res/"); // installed under a prefix
    }
    for (const std::string& folder : candidates) {
        const std::string path = folder + "lan.xml";
        if (isRegularFile(path) && texts.loadFile(path)) return path;
    }
    return {};
}

int fail(std::string_view message) {
    std::string line = "velkaro-cli: ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    return kExitFailure;
}

int usage(std::string_view message) {
    std::string line(message);
    line += " (see velkaro-cli --help)";
    (void)fail(line);
    return kExitUsage;
}

} // namespace velkaro::cli

namespace velkaro::cli {

namespace {

// What a terminal would act on instead of showing: C0 and C1 controls, and the marks and
// overrides that reorder what follows them on the line.
bool unsafeOnALine(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string printable(std::string_view text) {
    constexpr size_t kMaxShown = 300;
    std::string out = lineText(utf8ToUtf16(text.substr(0, kMaxShown)));
    if (text.size() > kMaxShown) out += "...";
    return out;
}

std::string lineText(std::u16string_view text) {
    std::u16string clean(text);
    for (char16_t& c : clean) {
        if (unsafeOnALine(c)) c = u'?';
    }
    return utf16ToUtf8(clean);
}

} // namespace velkaro::cli
