// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/single_instance.h"

#include "common/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velkaro;

using velkaro::testing::TempFolder;

TEST(SingleInstanceLock, SecondProcessIsRefusedUntilTheFirstLetsGo) {
    TempFolder folder;
    auto first = SingleInstanceLock::acquire(folder.path());
    ASSERT_TRUE(first && first->held());

    // flock is per open file: another process is refused while we hold it.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(SingleInstanceLock::acquire(folder.path()) ? 1 : 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    first.reset();
    EXPECT_TRUE(SingleInstanceLock::acquire(folder.path()).has_value());
}

TEST(InstanceChannel, SecondLaunchDeliversItsMessage) {
    TempFolder folder;
    EXPECT_FALSE(sendToFirstInstance(1281, folder.path())); // nobody listens yet

    InstanceChannel channel;
    ASSERT_TRUE(channel.listen(folder.path()));
    std::optional<uint32_t> received;
    std::atomic<bool> handled{false};
    std::thread first([&] {
        for (int i = 0; i < 500 && !received; ++i) {
            received = channel.receive([&](uint32_t) {
                // The sender must still be waiting while the message is handled.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                handled = true;
            });
            if (!received) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_TRUE(sendToFirstInstance(1281, folder.path()));
    EXPECT_TRUE(handled.load()); // the send returned only after the handling
    first.join();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, 1281u);
}

TEST(InstanceChannel, StaleSocketOfADeadInstanceIsReplaced) {
    TempFolder folder;
    {
        InstanceChannel dead;
        ASSERT_TRUE(dead.listen(folder.path()));
    }
    // A crashed instance leaves the socket file behind; simulate by creating one.
    const std::string stale = folder.path() + "/Velkaro.socket";
    std::ofstream(stale).put('x');
    ASSERT_TRUE(std::filesystem::exists(stale));
    InstanceChannel channel;
    EXPECT_TRUE(channel.listen(folder.path()));
}
