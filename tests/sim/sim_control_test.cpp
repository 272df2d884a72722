// SPDX-License-Identifier: GPL-3.0-or-later
// The control FIFO of the simulated mouse: what is opened, and how its lines are read.

#include "sim/sim_control.h"

#include "common/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace velkaro {
namespace {

using ::testing::HasSubstr;
using velkaro::testing::TempFolder;

TEST(SimControlFifo, OnlyAFifoOfOurOwnClosedToOthersIsOpened) {
    TempFolder folder;
    const std::string root = folder.path() + "/";
    ASSERT_EQ(::mkfifo((root + "open").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root + "shared").c_str(), 0600), 0);
    ::chmod((root + "shared").c_str(), 0666);
    { std::ofstream(root + "file") << "plug 4k\n"; }
    std::filesystem::create_symlink(root + "open", root + "link");
    const struct {
        std::string path;
        const char* why;
    } refused[] = {
        {root + "file", "not a FIFO"},      {"/dev/zero", "not a FIFO"},
        {root + "link", "not a FIFO"},      {root + "shared", "other users may write it"},
        {root + "missing", "No such file"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_EQ(openSimControlFifo(c.path, why), -1) << c.path;
        EXPECT_THAT(why, HasSubstr(c.path));
        EXPECT_THAT(why, HasSubstr(c.why));
    }
    if (::getuid() == 0) {
        ASSERT_EQ(::mkfifo((root + "theirs").c_str(), 0600), 0);
        ASSERT_EQ(::chown((root + "theirs").c_str(), 65534, 65534), 0);
        std::string why;
        EXPECT_EQ(openSimControlFifo(root + "theirs", why), -1);
        EXPECT_THAT(why, HasSubstr("another user"));
    }

    std::string why;
    const int fd = openSimControlFifo(root + "open", why);
    ASSERT_GE(fd, 0) << why;
    // A writer comes and goes: the FIFO stays open and reads as empty, never as ended, so it is
    // never opened and read again in a loop.
    const int writer = ::open((root + "open").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "plug 4k\n", 8), 8);
    ::close(writer);
    char buffer[64];
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), 8);
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EAGAIN);
    ::close(fd);
}

TEST(SimControlLines, LinesAreSplitAcrossReadsAndAnEndlessLineIsDroppedUnkept) {
    SimControlLines lines;
    std::vector<std::string> seen;
    auto collect = [&](std::string_view line) { seen.emplace_back(line); };
    lines.feed("plug 4k\nunpl", collect);
    lines.feed("ug 4k\n", collect);
    EXPECT_EQ(seen, (std::vector<std::string>{"plug 4k", "unplug 4k"}));

    // A line with no end, a megabyte at a time: nothing of it is kept or run.
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 16; ++i) {
        lines.feed(chunk, collect);
        EXPECT_LE(lines.pendingBytes(), SimControlLines::kMaxLine);
    }
    lines.feed("plug 4k\nbattery 50\n", collect); // the end of the long one, then two more
    EXPECT_EQ(seen, (std::vector<std::string>{"plug 4k", "unplug 4k", "battery 50"}));
    EXPECT_EQ(lines.droppedLines(), 1u);
    const std::string exact(SimControlLines::kMaxLine, 'y');
    lines.feed(exact + "\n", collect);
    EXPECT_EQ(seen.back(), exact) << "a line of the limit itself is kept";
}

} // namespace
} // namespace velkaro
