// SPDX-License-Identifier: GPL-3.0-or-later
// A process that saves in a loop is killed at random moments; every time, pro.data must be one
// whole file of some generation, never older than the last save the process had finished.

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "store_fixture.h"
#include "support/test_paths.h"

extern char** environ;

namespace velkaro::test {
namespace {

constexpr std::byte kReservedFill{0xA5};

// The generation a pro.data holds, or -1 when it is not exactly what one save writes.
int32_t generationOf(const std::vector<std::byte>& bytes) {
    if (bytes.size() < kSettingsHeaderSize + kProfileRecordSize) return -1;
    if ((bytes.size() - kSettingsHeaderSize) % kProfileRecordSize != 0) return -1;
    const size_t count = (bytes.size() - kSettingsHeaderSize) / kProfileRecordSize;
    if (!allBytesAre(bytes.data() + 4, kSettingsHeaderReservedSize, kReservedFill)) return -1;
    std::vector<ProfileRecord> records(count);
    std::memcpy(static_cast<void*>(records.data()), bytes.data() + kSettingsHeaderSize,
                count * kProfileRecordSize);
    const int32_t generation = records[0].dpiValue[0];
    if (generation < 0 || count != 1 + size_t(generation) % 3) return -1;
    int32_t current = 0;
    std::memcpy(&current, bytes.data(), sizeof current);
    if (current != int32_t(size_t(generation) % count)) return -1;
    for (size_t i = 0; i < count; ++i) {
        const ProfileRecord& record = records[i];
        if (record.dpiValue[0] != generation) return -1;
        const std::string name = "g" + std::to_string(generation) + "-" + std::to_string(i);
        if (fieldText(record.name) != utf8ToUtf16(name)) return -1;
        if (!allBytesAre(record.reservedTail, sizeof record.reservedTail, std::byte(generation & 0xFF)))
            return -1;
    }
    return generation;
}

class CrashTest : public StoreFixture {
  protected:
    // Starts the saver with its standard output on a pipe; returns its pid and the read end.
    std::pair<pid_t, int> startSaver() {
        int fds[2];
        if (::pipe(fds) != 0) return {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::string program = test_paths::storeSaveLoop();
        char* argv[] = {program.data(), folder_.data(), nullptr};
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            return {-1, -1};
        }
        return {pid, fds[0]};
    }

    // Reads progress bytes until `wanted` arrived, the pipe closed or a generous bound passed.
    static size_t readProgress(int fd, size_t wanted) {
        size_t got = 0;
        char buffer[256];
        while (got < wanted) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) break; // watchdog: a hung saver fails the test
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            got += size_t(n);
        }
        return got;
    }
};

TEST_F(CrashTest, EveryKillLeavesAWholeFileOfTheLastFinishedSaveOrTheOneAfter) {
    ProfileRecord first = newProfileRecord();
    copyToField(first.name, u"g0-0");
    first.dpiValue[0] = 0;
    std::memset(first.reservedTail, 0, sizeof first.reservedTail);
    writeBytes(settingsPath(), settingsFile(0, {first}, kReservedFill));
    ASSERT_EQ(generationOf(readBytes(settingsPath())), 0);

    std::mt19937 random(12345);
    int32_t generation = 0;
    for (int kill = 0; kill < 40; ++kill) {
        SCOPED_TRACE(kill);
        auto [pid, fd] = startSaver();
        ASSERT_GT(pid, 0);
        size_t finished = readProgress(fd, 1 + random() % 3);
        ASSERT_GT(finished, 0u) << "the saver made no progress";
        // Land the kill somewhere inside one of the following saves.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself with " << status;
        finished += readProgress(fd, SIZE_MAX);
        ::close(fd);

        const int32_t found = generationOf(readBytes(settingsPath()));
        ASSERT_GE(found, 0) << "pro.data is torn or of no generation";
        // Saves it reported are on disk; at most one more may have landed before the kill.
        EXPECT_GE(found, generation + int32_t(finished));
        EXPECT_LE(found, generation + int32_t(finished) + 1);
        generation = found;
    }

    // The next start sweeps what the killed saves left behind.
    SettingsStore store(folder_, texts_);
    const SettingsLoadReport report = store.loadSettings();
    EXPECT_FALSE(report.firstRun);
    EXPECT_EQ(store.profileAt(0).dpiValue[0], generation);
    EXPECT_EQ(filesIn(folder_ + "ms_2"), std::vector<std::string>{"pro.data"});
}

} // namespace
} // namespace velkaro::test
