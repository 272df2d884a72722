// SPDX-License-Identifier: GPL-3.0-or-later
// The writing commands in a hostile environment: another session's utility holding the data
// folder, a folder others may write, a disk that fills up, and imports killed at random.

#include "cli_harness.h"

#include "platform/data_folder_lock.h"
#include "texts/utf16.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velkaro::testing {
namespace {

using ::testing::HasSubstr;

// Two profiles and one macro; "Office.pro", ready to import, carries one macro button.
class DataSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture.setEnv("HOME", fixture.root());
        ProfileRecord office = namedProfile(u"Office");
        ButtonAssignment& button = office.buttons[5];
        button.function = 17;
        copyToField(button.macroName, u"Burst");
        button.macroEventCount = 2;
        button.macroEvents[0] = {0x3E, 1, 10};
        button.macroEvents[1] = {0x3E, 2, 250};
        fixture.writeSettings(0, {namedProfile(u"Default"), office});
        fixture.writeMacros({namedMacro(u"Burst", {{0x3E, 1, 10}, {0x3E, 2, 250}})});
        ASSERT_EQ(fixture.run({"export", "Office", importFile()}).exitCode, 0);
        ASSERT_EQ(fixture.run({"export-macro", "Burst", macroFile()}).exitCode, 0);
    }
    std::string importFile() const { return fixture.path("office.pro"); }
    std::string macroFile() const { return fixture.path("burst.macro"); }
    std::string proData() const { return fixture.dataDir() + "ms_2/pro.data"; }
    std::string macroData() const { return fixture.dataDir() + "ms_2/macro.data"; }

    struct Files {
        std::vector<uint8_t> pro, macro;
        bool operator==(const Files&) const = default;
    };
    Files files() const { return {readBytes(proData()), readBytes(macroData())}; }

    CliFixture fixture;
};

TEST_F(DataSafety, TheUtilitysLockRefusesImportsFromAnyEnvironment) {
    const Files before = files();
    // The utility of a desktop session holds its data folder; the commands come from cron or ssh
    // (no runtime folder) or su (another one).
    DataFolderLock utility = DataFolderLock::tryAcquire(fixture.dataDir());
    ASSERT_TRUE(utility.held()) << utility.error();
    std::filesystem::create_directories(fixture.path("other-run"));
    ::chmod(fixture.path("other-run").c_str(), 0700);
    for (const std::string& runtime : {std::string(), fixture.path("other-run")}) {
        fixture.setEnv("XDG_RUNTIME_DIR", runtime);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"import", importFile()}, {"import-macro", macroFile()}}) {
            const RunResult r = fixture.run(args);
            EXPECT_EQ(r.exitCode, 1) << args[0] << " with XDG_RUNTIME_DIR=" << runtime;
            EXPECT_THAT(r.err, HasSubstr("is running")) << r.err;
        }
    }
    EXPECT_EQ(files(), before) << "nothing of the utility's data changed";
    utility.release();
    EXPECT_EQ(fixture.run({"import", importFile()}).exitCode, 0);
    EXPECT_NE(files(), before);
}

TEST_F(DataSafety, AFolderOthersMayWriteIsRefusedAndAPlantedLinkFollowedNowhere) {
    const std::string victim = fixture.path("victim");
    writeBytes(victim, "the victim's own file", 21);
    const std::vector<uint8_t> victimBefore = readBytes(victim);
    // Another user made ms_2 open to all and planted a link where pro.data goes.
    std::filesystem::remove(proData());
    std::filesystem::create_symlink(victim, proData());
    ::chmod((fixture.dataDir() + "ms_2").c_str(), 0777);
    const RunResult r = fixture.run({"import", importFile()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(fixture.dataDir() + "ms_2"));
    EXPECT_THAT(r.err, HasSubstr("other users may write into it"));
    EXPECT_EQ(readBytes(victim), victimBefore);
    EXPECT_TRUE(std::filesystem::is_symlink(proData()));

    // The data folder itself, the same.
    ::chmod((fixture.dataDir() + "ms_2").c_str(), 0700);
    ::chmod(fixture.dataDir().c_str(), 0777);
    const RunResult top = fixture.run({"import-macro", macroFile()});
    EXPECT_EQ(top.exitCode, 1);
    EXPECT_THAT(top.err, HasSubstr("other users may write into it"));
    EXPECT_EQ(readBytes(victim), victimBefore);
    ::chmod(fixture.dataDir().c_str(), 0700);
}

TEST_F(DataSafety, AnImportThatCannotBeCommittedWritesNeitherFile) {
    // The commit cannot be written (a folder stands where its journal goes), after both new
    // contents were written aside.
    const Files before = files();
    std::filesystem::create_directory(fixture.dataDir() + "ms_2/commit.journal");
    for (int i = 0; i < 3; ++i) {
        const RunResult r = fixture.run({"import", importFile()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, HasSubstr("the import was not saved"));
        EXPECT_THAT(r.err, HasSubstr("commit.journal"));
        EXPECT_THAT(r.err, HasSubstr("folder"));
    }
    EXPECT_EQ(files(), before) << "every failed try leaves both files as they were";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(fixture.dataDir() + "ms_2"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"commit.journal", "macro.data", "pro.data"}));
}

TEST_F(DataSafety, AnImportOntoAFullDiskFailsWithTheCauseAndChangesNothing) {
    // A small file system of its own for the data folder (mounting needs root and a kernel that
    // lets this process mount). The twin above fails the same commit without one.
    const std::string mountPoint = fixture.path("small");
    std::filesystem::create_directories(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); AnImportThatCannotBeCommittedWritesNeitherFile covers the same path";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    const std::string data = mountPoint + "/data/";
    std::filesystem::create_directories(data);
    std::filesystem::copy(fixture.dataDir() + "ms_2", data + "ms_2");
    fixture.setEnv("VELKARO_DATA_DIR", data);
    const std::vector<uint8_t> pro = readBytes(data + "ms_2/pro.data");
    const std::vector<uint8_t> macro = readBytes(data + "ms_2/macro.data");
    // Fill the disk but for less than a new pro.data needs.
    {
        std::ofstream filler(mountPoint + "/filler", std::ios::binary);
        const std::vector<char> block(4096, 'f');
        while (filler.write(block.data(), block.size()))
            ;
    }
    std::filesystem::resize_file(mountPoint + "/filler",
                                 std::filesystem::file_size(mountPoint + "/filler") - 64 * 1024);
    const RunResult r = fixture.run({"import", importFile()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("No space left on device"));
    EXPECT_EQ(readBytes(data + "ms_2/pro.data"), pro);
    EXPECT_EQ(readBytes(data + "ms_2/macro.data"), macro);
}

TEST_F(DataSafety, ADamagedFileSetAsideByAWritingCommandIsToldWithWhereItWent) {
    writeBytes(proData(), "damaged", 7);
    const RunResult r = fixture.run({"import", importFile()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("kept as " + proData() + ".damaged"));
    EXPECT_EQ(readBytes(proData() + ".damaged").size(), 7u);
}

TEST_F(DataSafety, ImportsKilledAtRandomLeaveNoOrphanMacro) {
    std::mt19937 random(20270102u);
    // A full import takes a few milliseconds; the kills fall before, during and after its saves.
    std::uniform_int_distribution<int> delayUs(0, 12000);
    int finished = 0;
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t pid = fixture.start({"import", importFile()});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status)) ++finished;
    }
    // The next writer finishes or sweeps what the last one left.
    ASSERT_EQ(fixture.run({"import-macro", macroFile()}).exitCode, 0);
    const std::vector<ProfileRecord> profiles = fixture.readProfiles();
    const std::vector<MacroRecord> macros = fixture.readMacros();
    // Every import brings one profile and its one macro; the import-macro one more macro.
    const size_t imported = profiles.size() - 2;
    EXPECT_EQ(macros.size(), 1 + imported + 1) << "no macro without its profile";
    for (size_t i = 2; i < profiles.size(); ++i) {
        const ButtonAssignment& button = profiles[i].buttons[5];
        const int index = button.macroIndex;
        ASSERT_TRUE(index >= 0 && size_t(index) < macros.size()) << "profile " << i;
        EXPECT_EQ(fieldText(macros[size_t(index)].name), fieldText(button.macroName)) << "profile " << i;
    }
    std::cout << "imports finished before their kill: " << finished
              << " of 200; profiles imported: " << imported << "\n";
}

} // namespace
} // namespace velkaro::testing
