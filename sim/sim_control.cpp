// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/sim_control.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/hid_api_factory.h"
#include "sim/simulated_wired.h"

#include <charconv>
#include <vector>

namespace velkaro {

namespace {

// Turns a text line into calls on the simulated mouse, and opens the FIFO that delivers such
// lines. runSimCommand splits the line into words and tries each command form in turn; a form with
// the wrong number of words falls through to the unknown-command error at the end. The words are
// views into the line, so they last only as long as its text. The descriptor from
// openSimControlFifo is the caller's to close.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

} // namespace

bool runSimCommand(SimulatedHid& hid, std::string_view line, std::string& error) {
    const std::vector<std::string_view> w = words(line);
    // A blank line counts as done and changes nothing.
    if (w.empty()) return true;
    // The cable and Bluetooth names have to be matched before the general plug branch, which hands
    // whatever name is left to the receiver lookup.
    if ((w[0] == "plug" || w[0] == "unplug") && w.size() == 2 && w[1] == kSimWiredName) {
        if (!setSimulatedCable(w[0] == "plug")) {
            error = "no simulated cable";
            return false;
        }
        return true;
    }
    if ((w[0] == "plug" || w[0] == "unplug") && w.size() == 2 && w[1] == kSimBleName) {
        if (w[0] == "plug") {
            hid.plugBleMouse();
            return true;
        }
        if (!hid.unplugBleMouse()) {
            error = "the Bluetooth LE mouse is not connected";
            return false;
        }
        return true;
    }
    if ((w[0] == "plug" || w[0] == "unplug") && w.size() == 2) {
        const auto kind = simReceiverKindFromName(std::string(w[1]));
        if (!kind) {
            error = "unknown receiver: " + std::string(w[1]);
            return false;
        }
        if (w[0] == "plug") {
            hid.plug(*kind);
            return true;
        }
        if (!hid.unplug(*kind)) {
            error = "no such receiver plugged: " + std::string(w[1]);
            return false;
        }
        return true;
    }
    if (w[0] == "battery" && (w.size() == 2 || (w.size() == 3 && w[2] == "charging"))) {
        int level = -1;
        const auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), level);
        // Parsing must also reach the end of the word; otherwise "80x" would be taken as 80.
        if (ec != std::errc() || end != w[1].data() + w[1].size() || level < 0 || level > 100) {
            error = "battery level must be 0 to 100";
            return false;
        }
        // A third word gets this far only if it is "charging", so the word count alone gives the
        // flag.
        hid.setBattery(level, w.size() == 3);
        return true;
    }
    if (w[0] == "reports" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        hid.setPeriodicReports(w[1] == "on");
        return true;
    }
    if (w[0] == "deny" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        hid.setOpenDenied(w[1] == "on");
        return true;
    }
    // Cutting the echo to 80 characters keeps the message short whatever the line's length.
    error = "unknown command: " + std::string(line.substr(0, 80));
    return false;
}

} // namespace velkaro

namespace velkaro {

int openSimControlFifo(const std::string& path, std::string& why) {
    struct stat before {};
    // lstat describes a symbolic link itself, not its target, so a link to a FIFO fails the type
    // test below.
    if (::lstat(path.c_str(), &before) != 0) {
        why = path + ": " + std::strerror(errno);
        return -1;
    }
    // Checked before it is opened, so no device is ever opened by mistake, and again on the
    // descriptor, so nothing swapped in between is read.
    auto problem = [&](const struct stat& st) -> std::string {
        if (!S_ISFIFO(st.st_mode)) return "not a FIFO";
        if (st.st_uid != ::getuid()) return "a FIFO of another user";
        if ((st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getgid()))
            return "other users may write it";
        return {};
    };
    if (std::string p = problem(before); !p.empty()) {
        why = path + ": " + p;
        return -1;
    }
    // O_NONBLOCK makes a read on an empty FIFO return at once, O_NOFOLLOW refuses a link put in
    // place since the lstat, and O_CLOEXEC closes the descriptor in programs started by exec.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat after {};
    // Inode and device number are compared as a pair because an inode number is unique only within
    // one device. The owner and mode are tested again since they can change while the inode stays
    // the same.
    if (::fstat(fd, &after) != 0 || after.st_ino != before.st_ino || after.st_dev != before.st_dev ||
        !problem(after).empty()) {
        ::close(fd);
        why = path + ": changed while it was opened";
        return -1;
    }
    return fd;
}

} // namespace velkaro
