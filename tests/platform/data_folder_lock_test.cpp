// SPDX-License-Identifier: GPL-3.0-or-later
// The data folder's writer lock, the folders we trust to write into, and the runtime folder
// without XDG_RUNTIME_DIR.

#include "platform/data_folder_lock.h"
#include "platform/single_instance.h"

#include "common/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velkaro;
using ::testing::HasSubstr;
using velkaro::testing::TempFolder;

namespace {

// What another process gets when it tries the lock of folder.
DataFolderLock::State stateSeenByAnotherProcess(const std::string& folder) {
    // The child is a real second process, and its answer travels back as its exit code. That code
    // keeps only eight bits, so the values of State must stay within 0 to 255.
    const pid_t child = ::fork();
    // _exit ends the child at once, without the exit handlers and static destructors it inherited
    // from the test program. The child must not return from here, or it would run the remaining
    // tests a second time.
    if (child == 0) ::_exit(int(DataFolderLock::tryAcquire(folder).state()));
    int status = 0;
    ::waitpid(child, &status, 0);
    return DataFolderLock::State(WEXITSTATUS(status));
}

// Sets or removes an environment variable for one test.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string before the variable changes, since the pointer from getenv may no
        // longer be valid after setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value removes the variable, which is not the same as setting it to an empty text.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty old_ means that the variable did not exist before, so it is removed again and
        // not left behind as an empty one.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(DataFolderLock, HeldByOneProcessBusyForAnotherFreeAfterRelease) {
    TempFolder folder;
    DataFolderLock lock = DataFolderLock::tryAcquire(folder.dataFolder());
    ASSERT_TRUE(lock.held()) << lock.error();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() + "/velkaro.lock"));
    EXPECT_EQ(stateSeenByAnotherProcess(folder.path()), DataFolderLock::State::Busy);

    DataFolderLock moved = std::move(lock);
    // The moved-from object is looked at on purpose: it must no longer count as holder, or its
    // destructor could give up the lock that moved now owns.
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(stateSeenByAnotherProcess(folder.path()), DataFolderLock::State::Busy) << "a move keeps it";
    moved.release();
    // Held is the child's own success: after release() another process can take the lock, although
    // this one is still running.
    EXPECT_EQ(stateSeenByAnotherProcess(folder.path()), DataFolderLock::State::Held);
}

TEST(DataFolderLock, AFolderThatCannotBeLockedFailsWithItsCauseNotAsBusy) {
    TempFolder root;
    const std::string missing = root.path() + "/missing";
    const std::string file = root.path() + "/file";
    // The mode is set by a separate chmod, because the umask would take write bits away from a
    // newly made folder.
    std::filesystem::create_directories(root.path() + "/shared");
    ::chmod((root.path() + "/shared").c_str(), 0777);
    std::filesystem::create_directories(root.path() + "/linked");
    // The lock's name is a link to an existing file outside the folder. It must be refused, not
    // followed, and the check after the loop shows that the link was not replaced either.
    std::filesystem::create_symlink("/etc/passwd", root.path() + "/linked/velkaro.lock");
    std::filesystem::create_directories(root.path() + "/fifo");
    // Opening a pipe can block until its other end is opened, so this case also shows that the
    // attempt comes back. With mode 0600 the cause is the kind of file, not its permissions.
    ASSERT_EQ(::mkfifo((root.path() + "/fifo/velkaro.lock").c_str(), 0600), 0);
    { std::ofstream(file) << "x"; }

    const struct {
        std::string folder;
        const char* cause;
    } cases[] = {
        {missing, "No such file or directory"},
        {file, "is not a folder"},
        {root.path() + "/shared", "other users may write into it"},
        {root.path() + "/linked", "cannot be opened"},
        {root.path() + "/fifo", "is not a regular file"},
    };
    for (const auto& c : cases) {
        const DataFolderLock lock = DataFolderLock::tryAcquire(c.folder);
        // Failed must stay distinct from Busy, which stands for a lock that another process holds.
        EXPECT_EQ(lock.state(), DataFolderLock::State::Failed) << c.folder;
        EXPECT_THAT(lock.error(), HasSubstr(c.folder)) << "names the folder";
        EXPECT_THAT(lock.error(), HasSubstr(c.cause));
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "nothing is made";
    EXPECT_TRUE(std::filesystem::is_symlink(root.path() + "/linked/velkaro.lock"));
}

TEST(DataFolderLock, AFolderOfAnotherUserIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    TempFolder root;
    const std::string theirs = root.path() + "/theirs";
    std::filesystem::create_directories(theirs);
    // Root has user id 0, so any other id makes the folder a foreign one. Root could still write
    // into it, so the refusal has to come from comparing owners, not from a failed access.
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const DataFolderLock lock = DataFolderLock::tryAcquire(theirs);
    EXPECT_EQ(lock.state(), DataFolderLock::State::Failed);
    EXPECT_THAT(lock.error(), HasSubstr("belongs to another user"));
    EXPECT_THAT(untrustedFolderReason(theirs), HasSubstr(theirs));
}

TEST(UntrustedFolder, OursAndClosedIsFineGroupOfOurOwnToo) {
    TempFolder root;
    // An empty reason means that the folder may be used.
    EXPECT_EQ(untrustedFolderReason(root.path()), "");
    EXPECT_EQ(untrustedFolderReason(root.path() + "/not-yet"), "") << "a folder still to be made";
    ::chmod(root.path().c_str(), 0770);
    // A new folder normally gets the effective group of the process, so the group-writable mode
    // 0770 is checked only when that is also the real group.
    if (::getegid() == ::getgid()) {
        EXPECT_EQ(untrustedFolderReason(root.path()), "");
    }
    ::chmod(root.path().c_str(), 0703);
    // In 0703 the last digit gives others write (2) and enter (1) but no read, and the group has
    // nothing. The write bit for others must be enough for a refusal.
    EXPECT_THAT(untrustedFolderReason(root.path()), HasSubstr("other users may write"));
    ::chmod(root.path().c_str(), 0700);
}

TEST(UserRuntimeFolder, WithoutXdgRuntimeDirAPrivateFolderInTheHome) {
    TempFolder home;
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv homeEnv("HOME", home.path().c_str());
    // Another user's folder of the old guessable name changes nothing.
    const std::string planted = "/tmp/velkaro-" + std::to_string(::getuid());
    // Planted only as root and only where the name is free, so a folder that already exists there
    // is neither changed nor removed below.
    const bool planting = ::getuid() == 0 && !std::filesystem::exists(planted);
    if (planting) {
        std::filesystem::create_directories(planted);
        EXPECT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    }
    ::umask(0);
    std::string why;
    // With the umask at 0 a folder made with default permissions would come out as 0777. The 0700
    // found below must therefore be asked for by userRuntimeFolder itself.
    const std::string folder = userRuntimeFolder(&why);
    ::umask(022);
    if (planting) std::filesystem::remove(planted);
    // The umask and the planted folder are dealt with before this line, because a failing ASSERT
    // leaves the test at once.
    ASSERT_EQ(folder, home.path() + "/.cache/velkaro/run") << why;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_TRUE(SingleInstanceLock::acquire(folder).has_value());

    // Made too open by hand: closed again.
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(userRuntimeFolder(), folder);
    ::stat(folder.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(UserRuntimeFolder, ARuntimeFolderOthersMayEnterIsPassedOver) {
    TempFolder home;
    TempFolder runtime;
    ::chmod(runtime.path().c_str(), 0755);
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().c_str());
    ScopedEnv homeEnv("HOME", home.path().c_str());
    // Mode 0755 is not corrected here, unlike in the folder under the home: a runtime folder named
    // by the environment is left as it is and the home is used instead.
    EXPECT_EQ(userRuntimeFolder(), home.path() + "/.cache/velkaro/run");
    ::chmod(runtime.path().c_str(), 0700);
    // Once closed to others, the same folder is preferred to the one in the home.
    EXPECT_EQ(userRuntimeFolder(), runtime.path());
}

TEST(UserRuntimeFolder, NoHomeAndNoRuntimeFolderIsAnErrorWithItsCause) {
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    std::string why;
    EXPECT_EQ(userRuntimeFolder(&why), "");
    EXPECT_THAT(why, HasSubstr("HOME"));
    std::string error;
    // The empty result of userRuntimeFolder can be passed straight on: acquire fails with a
    // message of its own.
    EXPECT_FALSE(SingleInstanceLock::acquire("", &error).has_value());
    EXPECT_FALSE(error.empty());
}

namespace {

// Gives back a connected socket that the caller must close, or -1.
int connectTo(const std::string& folder) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = folder + "/Velkaro.socket";
    // The extra byte is the ending zero. The file name adds 15 characters, so with the 108 bytes
    // of sun_path on Linux the folder may have at most 92.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(InstanceChannel, SilentPeersNeverHoldUpTheReceiverAndOtherMessagesAreNotHandled) {
    TempFolder folder;
    InstanceChannel channel(1281);
    ASSERT_TRUE(channel.listen(folder.path()));
    std::vector<int> silent;
    // These peers connect and send nothing.
    for (int i = 0; i < 10; ++i)
        silent.push_back(connectTo(folder.path()));
    int handled = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel.receive([&](uint32_t) { ++handled; }).has_value());
    // The limit covers all ten peers together: a wait of just 50 ms for each would already reach
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
        << "a silent peer is not waited for";
    EXPECT_LE(channel.waitingPeers(), 8u) << "only a few are kept";

    // A message number other than the hand-over is dropped unhandled.
    const int other = connectTo(folder.path());
    const uint32_t wrong = 1557;
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test program.
    ASSERT_EQ(::send(other, &wrong, sizeof wrong, MSG_NOSIGNAL), ssize_t(sizeof wrong));
    EXPECT_FALSE(channel.receive([&](uint32_t) { ++handled; }).has_value());
    char ack = 0;
    // recv gives 0 when the other side has closed the connection in order, so no answer byte was
    // sent.
    EXPECT_EQ(::recv(other, &ack, 1, 0), 0) << "dropped without an answer";
    ::close(other);

    // The real second launch still gets through while the silent ones wait.
    std::thread first([&] {
        // Ends after 500 rounds of at least 2 ms, about a second, so join() cannot hang if the
        // message never comes.
        for (int i = 0; i < 500 && handled == 0; ++i) {
            // Any other number would add 100, so the final check for 1 also catches a wrong
            // message. handled is a plain int, which works because the main thread does not touch
            // it between starting this thread and join().
            channel.receive([&](uint32_t m) { handled += m == 1281 ? 1 : 100; });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_TRUE(sendToFirstInstance(1281, folder.path()));
    first.join();
    EXPECT_EQ(handled, 1);
    for (int fd : silent)
        ::close(fd);
}
