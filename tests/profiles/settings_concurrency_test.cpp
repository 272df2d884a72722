// SPDX-License-Identifier: GPL-3.0-or-later
// Saves and edits from several threads at once, as the user interface, the apply worker and a
// device reader do. Run under ThreadSanitizer in CI.

#include "common/watchdog.h"
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "store_fixture.h"

namespace velkaro::test {
namespace {

// Each edit writes the same counter into two fields of one record; a torn or mixed write would
// separate them.
bool consistentFile(const std::vector<std::byte>& bytes, size_t* countOut) {
    if (bytes.size() < kSettingsHeaderSize + kProfileRecordSize) return false;
    if ((bytes.size() - kSettingsHeaderSize) % kProfileRecordSize != 0) return false;
    const size_t count = (bytes.size() - kSettingsHeaderSize) / kProfileRecordSize;
    for (size_t i = 0; i < count; ++i) {
        ProfileRecord record;
        std::memcpy(&record, bytes.data() + kSettingsHeaderSize + i * kProfileRecordSize, sizeof record);
        if (record.sleepTimer != record.lightSpeed && !(record.sleepTimer == 10 && record.lightSpeed == 6))
            return false;
    }
    *countOut = count;
    return true;
}

class SettingsConcurrencyTest : public StoreFixture {};

TEST_F(SettingsConcurrencyTest, ThreeSavingThreadsLeaveTheNewestStateAndNoTornFile) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();
    constexpr int kRounds = 25;
    std::atomic<bool> writersDone{false};
    std::atomic<int> counter{100};
    std::atomic<int> failedSaves{0};
    std::atomic<int> badReads{0};
    {
        testing::Watchdog watchdog("the writing threads", std::chrono::seconds(60));
        std::thread ui([&] {
            for (int i = 0; i < kRounds; ++i) {
                store.editCurrent([&](ProfileRecord& current) {
                    const int n = counter.fetch_add(1);
                    current.sleepTimer = n;
                    current.lightSpeed = n;
                });
                if (i % 8 == 3) store.addDefaultProfile();
                if (i % 8 == 6) store.selectProfile(int(store.profileCount() - 1));
                if (!store.saveSettings()) ++failedSaves;
            }
        });
        std::thread worker([&] {
            for (int i = 0; i < kRounds; ++i) {
                const ProfileRecord sent = store.currentCopy();
                store.takeFullApplyPending();
                store.setLastApplied(sent);
                if (!store.saveIfChanged()) ++failedSaves;
            }
        });
        std::thread reader([&] {
            for (int i = 0; i < kRounds; ++i) {
                store.editCurrentAndLastApplied([&](ProfileRecord& current, ProfileRecord& last) {
                    const int n = counter.fetch_add(1);
                    current.sleepTimer = n;
                    current.lightSpeed = n;
                    last.dpiStage = current.dpiStage = i % 8;
                });
                if (!store.saveSettings()) ++failedSaves;
            }
        });
        std::thread checker([&] {
            // Whatever moment the file is read at, it is one whole save.
            for (int reads = 0; reads < 5000 && !writersDone.load(); ++reads) {
                size_t count = 0;
                if (!consistentFile(readBytes(settingsPath()), &count)) ++badReads;
                std::this_thread::yield();
            }
        });
        ui.join();
        worker.join();
        reader.join();
        writersDone = true;
        checker.join();
    }
    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(badReads.load(), 0);

    // The last save started after every edit, so the file holds exactly the final state.
    EXPECT_FALSE(store.changedSinceSave());
    const auto bytes = readBytes(settingsPath());
    const int32_t current = store.currentProfile();
    std::vector<std::byte> expected;
    appendBytes(expected, current);
    const auto reserved = store.headerReservedCopy();
    expected.insert(expected.end(), reserved.begin(), reserved.end());
    for (const ProfileRecord& record : store.profilesCopy())
        appendBytes(expected, record);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(store.profileCount(), 1u + 3u); // rounds 3, 11, 19 added one each
    EXPECT_EQ(filesIn(folder_ + "ms_2"), std::vector<std::string>{"pro.data"});
}

} // namespace
} // namespace velkaro::test
