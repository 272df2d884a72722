// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/udev_rule.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace velkaro {

namespace {

// A shell word: quoted where it holds anything but plain path characters.
std::string shellWord(const std::string& text) {
    bool plain = !text.empty();
    for (const char c : text)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' ||
                          c == '_' || c == '+' || c == ':');
    if (plain) return text;
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string existing(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return !error && std::filesystem::is_regular_file(real, error) ? real.string() : std::string();
}

} // namespace

std::string udevRuleCommand(const std::string& executableFolder) {
    const std::string apply =
        "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw";
    const std::filesystem::path exe(executableFolder);
    // Installed: the rule is in place already, only not yet applied to the nodes.
    for (const char* installed : {"../lib/udev/rules.d/", "../../lib/udev/rules.d/"}) {
        const std::string rule = existing(exe / installed / kUdevRuleName);
        if (!rule.empty() && rule.rfind("/etc/", 0) != 0 &&
            rule.find("/lib/udev/rules.d/") != std::string::npos)
            return apply;
    }
    // A build or an unpacked tree: res/ beside the program leads to the source tree's rule.
    std::string rule = existing(exe / "res" / ".." / "packaging" / "udev" / kUdevRuleName);
    if (rule.empty()) {
        std::error_code error;
        const std::filesystem::path res = std::filesystem::canonical(exe / "res", error);
        if (!error) rule = existing(res.parent_path() / "packaging" / "udev" / kUdevRuleName);
    }
    if (rule.empty()) rule = kUdevRuleName;
    return "sudo install -m 644 " + shellWord(rule) + " /etc/udev/rules.d/ && " + apply;
}

std::string accessDeniedText(const std::vector<std::string>& nodes, const std::string& command) {
    std::string list;
    for (const std::string& node : nodes)
        list += (list.empty() ? "" : ", ") + node;
    return "The receiver is plugged in, but this user may not open " + (list.empty() ? "it" : list) +
           " (permission denied: the udev rule is not installed). Run once, then plug it in again: " +
           command;
}

} // namespace velkaro
