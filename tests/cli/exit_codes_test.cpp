// SPDX-License-Identifier: GPL-3.0-or-later
// The exit status of velkaro-cli for every kind of command line: 0 when it did its work, 1 when a
// well-formed command failed, 2 for a command line no command takes.

#include "cli_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkaro::testing {
namespace {

struct ExitCase {
    std::vector<std::string> args;
    int status;
};

TEST(CommandLineExitStatus, FollowsTheTable) {
    CliFixture fixture;
    fixture.writeSettings(0, {namedProfile(u"Office")});
    const std::string missing = fixture.path("missing.pro");
    const std::vector<ExitCase> cases = {
        // Done.
        {{"--help"}, 0},
        {{"-h"}, 0},
        {{"--version"}, 0},
        {{"help"}, 0},
        {{"help", "frames"}, 0},
        {{"help", "help"}, 0},
        {{"list", "--help"}, 0},
        {{"list"}, 0},
        {{"show", "office", "--json"}, 0},
        {{"frames", "--link", "ble"}, 0},
        {{"frames", "--link=wired", "--profile", "Office"}, 0},
        {{"decode", "--link", "2g4", "03", "0x91", "40"}, 0},
        // A well-formed command that failed.
        {{"show", "Nobody"}, 1},
        {{"export", "Nobody", fixture.path("x.pro")}, 1},
        {{"import", missing}, 1},
        {{"frames", "--profile", "Nobody"}, 1},
        {{"frames", "--since", missing}, 1},
        // A wrong command line.
        {{}, 2},
        {{"fly"}, 2},
        {{"help", "fly"}, 2},
        {{"help", "list", "show"}, 2},
        {{"--bogus"}, 2},
        {{"list", "--bogus"}, 2},
        {{"list", "extra"}, 2},
        {{"export", "Office"}, 2},
        {{"import", "a.pro", "--json"}, 2},
        {{"frames", "--link"}, 2},
        {{"frames", "--link", "usb"}, 2},
        {{"frames", "--link="}, 2},
        {{"decode", "--link", "bluetooth", "03"}, 2},
        {{"decode", "03", "9g"}, 2},
        {{"decode", "0x"}, 2},
        {{"decode"}, 2},
        {{"--version", "list"}, 2},
        {{"list", "--version"}, 2},
    };
    for (const ExitCase& c : cases) {
        std::string shown;
        for (const std::string& word : c.args)
            shown += (shown.empty() ? "" : " ") + word;
        const RunResult r = fixture.run(c.args);
        EXPECT_EQ(r.exitCode, c.status) << "velkaro-cli " << shown << "\n" << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "") << shown;
        } else {
            // One line on stderr, nothing on stdout, and for a wrong command line the way to help.
            EXPECT_EQ(r.out, "") << shown;
            ASSERT_EQ(lines(r.err).size(), 1u) << shown << ": " << r.err;
            if (c.status == 2) {
                EXPECT_NE(r.err.find("--help"), std::string::npos) << shown << ": " << r.err;
            }
        }
    }
}

TEST(CommandLineExitStatus, VersionIsTheProjectVersion) {
    CliFixture fixture;
    const RunResult r = fixture.run({"--version"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("velkaro-cli ") + VELKARO_TEST_PROJECT_VERSION + "\n");
}

TEST(CommandLineExitStatus, HelpNamesEverySimulatedDevice) {
    CliFixture fixture;
    const RunResult r = fixture.run({"--help"});
    ASSERT_EQ(r.exitCode, 0);
    const size_t at = r.out.find("VELKARO_SIMULATE");
    ASSERT_NE(at, std::string::npos);
    const std::string entry = r.out.substr(at, r.out.find("VELKARO_SIM_FAST") - at);
    for (const char* name : {"2g4", "4k", "4kalt", "ble", "wired", "none"})
        EXPECT_NE(entry.find(std::string(" ") + name), std::string::npos) << name << " in: " << entry;
}

} // namespace
} // namespace velkaro::testing
