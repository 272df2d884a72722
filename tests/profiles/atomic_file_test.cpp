// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "store_fixture.h"

namespace velkaro::test {
namespace {

// Tests replacing files so that a reader finds the old content or the new, and what happens when
// that is hindered. Content goes to a temporary beside the target and is then renamed over it; the
// tests look at the bytes and also at the folder listing, since a leftover temporary is a failure
// too. Sweeps, reading and moving aside are covered on the way. The last part writes two files as
// a group, with a journal that marks the commit and lets an interrupted write be finished later.
class AtomicFileTest : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        std::filesystem::create_directories(folder_);
    }
};

std::vector<std::byte> text(std::string_view s) {
    std::vector<std::byte> out(s.size());
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (!s.empty()) std::memcpy(out.data(), s.data(), s.size());
    return out;
}

TEST_F(AtomicFileTest, PartsAreWrittenInOrderAndReplaceTheOldContent) {
    const std::string path = folder_ + "file";
    // The old content is the longer one, so any part of it left over would show at the end.
    writeBytes(path, text("old content that is longer than the new one"));
    const auto a = text("head-");
    // An empty part in the middle must add nothing and must not end the write early.
    const auto b = text("");
    const auto c = text("tail");
    ASSERT_TRUE(writeFileAtomically(path, {ByteSpan(a), ByteSpan(b), ByteSpan(c)}));
    EXPECT_EQ(readBytes(path), text("head-tail"));
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"file"}) << "no temporary file may stay behind";
}

TEST_F(AtomicFileTest, AFolderStandingAtTheTargetFailsAndLeavesNothingBehind) {
    const std::string path = folder_ + "target";
    std::filesystem::create_directories(path + "/inside");
    const auto data = text("data");
    EXPECT_FALSE(writeFileAtomically(path, {ByteSpan(data)}));
    EXPECT_TRUE(isDirectory(path));
    // The target stands as before and the temporary is gone, so a failed write cleans up after
    // itself.
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"target"});
}

TEST_F(AtomicFileTest, AMissingFolderFails) {
    const auto data = text("data");
    // Writing does not create folders; a caller that needs them uses ensureDirectory first.
    EXPECT_FALSE(writeFileAtomically(folder_ + "missing/file", {ByteSpan(data)}));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "missing"));
}

TEST_F(AtomicFileTest, EnsureDirectoryCreatesLevelsButNeverReplacesAFile) {
    EXPECT_TRUE(ensureDirectory(folder_ + "a/b/c/"));
    EXPECT_TRUE(isDirectory(folder_ + "a/b/c"));
    EXPECT_TRUE(ensureDirectory(folder_ + "a/b/c")) << "an existing folder is fine";

    writeBytes(folder_ + "plain", text("keep me"));
    EXPECT_FALSE(ensureDirectory(folder_ + "plain"));
    // Here the file stands in the middle of the path, where a folder would be needed to go on.
    EXPECT_FALSE(ensureDirectory(folder_ + "plain/below"));
    EXPECT_EQ(readBytes(folder_ + "plain"), text("keep me"));
}

TEST_F(AtomicFileTest, SweepRemovesOnlyTheTemporariesOfItsTarget) {
    // A temporary is named with a dot, the target's file name and then .velkaro-tmp- with numbers.
    // Two files fit that for pro.data; one belongs to another target and one lacks the leading
    // dot, so both must stay.
    writeBytes(folder_ + "pro.data", text("live"));
    writeBytes(folder_ + ".pro.data.velkaro-tmp-1-2-3", text("stale"));
    writeBytes(folder_ + ".pro.data.velkaro-tmp-9-9-9", text("stale"));
    writeBytes(folder_ + ".macro.data.velkaro-tmp-1-2-3", text("another target's"));
    writeBytes(folder_ + "pro.data.velkaro-tmp-no-dot", text("not our pattern"));
    EXPECT_EQ(sweepStaleTemporaries(folder_ + "pro.data"), 2u);
    EXPECT_EQ(filesIn(folder_), (std::vector<std::string>{".macro.data.velkaro-tmp-1-2-3", "pro.data",
                                                          "pro.data.velkaro-tmp-no-dot"}));
}

TEST_F(AtomicFileTest, ReadFileTellsMissingFromNotRegularAndHonoursTheLimit) {
    // Starts with a byte in it to show that a failed read empties the buffer instead of leaving
    // old data there.
    std::vector<std::byte> out{std::byte{1}};
    EXPECT_EQ(readFile(folder_ + "none", out), ReadStatus::Missing);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(readFile(folder_, out), ReadStatus::NotRegular);

    writeBytes(folder_ + "f", text("0123456789"));
    ASSERT_EQ(readFile(folder_ + "f", out), ReadStatus::Ok);
    EXPECT_EQ(out, text("0123456789"));
    // The limit cuts the content and the status is still Ok, so a caller that must notice a longer
    // file cannot go by the status alone.
    ASSERT_EQ(readFile(folder_ + "f", out, 4), ReadStatus::Ok);
    EXPECT_EQ(out, text("0123"));
}

TEST_F(AtomicFileTest, MoveAsideNeverReplacesAnEarlierCopy) {
    const std::string path = folder_ + "pro.data";
    writeBytes(path, text("first"));
    EXPECT_EQ(moveAside(path, ".damaged"), path + ".damaged");
    writeBytes(path, text("second"));
    // The plain name is taken by the first copy, so a number is added, starting at 2.
    EXPECT_EQ(moveAside(path, ".damaged"), path + ".damaged-2");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(readBytes(path + ".damaged"), text("first"));
    EXPECT_EQ(readBytes(path + ".damaged-2"), text("second"));
    EXPECT_EQ(moveAside(path, ".damaged"), "") << "nothing to move";
}

// The mask drops the file type and keeps the permission bits with set-id and sticky, so the result
// can be compared with a plain mode.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Tells a rewritten file from a replaced one: writing in place keeps the inode number, while
// renaming a temporary over the path brings in the temporary's.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

TEST_F(AtomicFileTest, ALinkIsFollowedAndTheTemporaryGoesBesideItsTarget) {
    // pro.data kept in a synced folder, reached through a relative link and then an absolute one.
    const std::string synced = root_ + "/synced/";
    writeBytes(synced + "pro.data", text("old"));
    std::filesystem::create_symlink(synced + "pro.data", root_ + "/hop");
    // A relative link is resolved from the folder that holds it. The way is pro.data in folder_,
    // then hop one level up, then the real file in synced. Renaming over the first name would turn
    // the link into a plain file and leave the synced copy old.
    std::filesystem::create_symlink("../hop", folder_ + "pro.data");
    const auto data = text("new");
    ASSERT_TRUE(writeFileAtomically(folder_ + "pro.data", {ByteSpan(data)}));
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ + "pro.data"));
    EXPECT_TRUE(std::filesystem::is_symlink(root_ + "/hop"));
    EXPECT_EQ(readBytes(synced + "pro.data"), text("new"));
    EXPECT_EQ(filesIn(synced), std::vector<std::string>{"pro.data"});
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"pro.data"});

    // A link whose file is gone gets the file back where it pointed.
    std::filesystem::remove(synced + "pro.data");
    // The target does not exist now, so the links must be followed by their text and the last one
    // taken as the place to create the file.
    ASSERT_TRUE(writeFileAtomically(folder_ + "pro.data", {ByteSpan(data)}));
    EXPECT_EQ(readBytes(synced + "pro.data"), text("new"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ + "pro.data"));
}

TEST_F(AtomicFileTest, TheReplacedFileKeepsItsMode) {
    const std::string path = folder_ + "pro.data";
    const auto data = text("data");
    // Under a common umask of 022, a file newly created with 0664 would end up as 0644, so the old
    // mode has to be set explicitly on the replacement.
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        writeBytes(path, text("old"));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(writeFileAtomically(path, {ByteSpan(data)}));
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(readBytes(path), data);
    }
}

TEST_F(AtomicFileTest, ATargetThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
    const std::string fifo = folder_ + "fifo";
    // Opening a FIFO for writing waits until a reader comes, and none does here, so a write that
    // simply opened its target would hang this test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket = folder_ + "socket";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for the final NUL, which the copy below does not bring; it comes
    // from the zeroed address.
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket.c_str(), socket.size());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directories(folder_ + "folder");
    std::filesystem::create_symlink("fifo", folder_ + "link-to-fifo");
    // Two links that point at each other never reach a file, which gives the ELOOP case.
    std::filesystem::create_symlink("loop-b", folder_ + "loop-a");
    std::filesystem::create_symlink("loop-a", folder_ + "loop-b");
    // Taken after all entries are made, so the comparison at the end shows both a lost target and
    // a leftover temporary.
    const std::vector<std::string> before = filesIn(folder_);

    struct Case {
        std::string name;
        // Errors are errno values with the sign turned, next to a message for the user.
        int error;
        std::string says;
    };
    const Case cases[] = {
        {"fifo", -EINVAL, "is a FIFO, not a regular file"},
        {"link-to-fifo", -EINVAL, "is a FIFO, not a regular file"},
        {"socket", -EINVAL, "is a socket, not a regular file"},
        {"folder", -EISDIR, "is a folder, not a regular file"},
        {"loop-a", -ELOOP, "follow the link"},
    };
    const auto data = text("data");
    for (const Case& c : cases) {
        const WriteResult result = writeFileAtomically(folder_ + c.name, {ByteSpan(data)});
        EXPECT_FALSE(result) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
        // The message has the path as the caller gave it, also when a link led elsewhere.
        EXPECT_NE(result.message.find(folder_ + c.name), std::string::npos) << result.message;
    }
    EXPECT_EQ(filesIn(folder_), before);
    struct stat st {};
    // lstat looks at the entry itself: the listing has only names and would not show a FIFO
    // replaced by a regular file.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::close(fd);
}

// No entry may be made in the folder. Root may make one anyway, so the refusal is stood in for.
class NoNewEntryTest : public AtomicFileTest {
  protected:
    // Takes the place of the function that creates the temporary and fails the way open does, with
    // -1 and errno set, so the code under test reads the reason from errno.
    static int refuseNewEntry(const std::string&) {
        errno = EACCES;
        return -1;
    }
};

TEST_F(NoNewEntryTest, AnExistingFileIsRewrittenInPlaceAndANewOneIsRefused) {
    const std::string path = folder_ + "pro.data";
    // Writing in place starts over the old bytes. The longer old content shows that the file is
    // also cut to the new length; otherwise the rest would remain after "new".
    writeBytes(path, text("old content, longer than the new"));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const ino_t inode = inodeOf(path);

    const auto data = text("new");
    ASSERT_TRUE(writeFileAtomically(path, {ByteSpan(data)}, refuseNewEntry));
    EXPECT_EQ(readBytes(path), data);
    EXPECT_EQ(inodeOf(path), inode) << "the file itself was written";
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"pro.data"});

    // With no file to rewrite there is nothing to fall back on, so the first refusal is reported,
    // with the step that failed.
    const WriteResult created = writeFileAtomically(folder_ + "new.pro", {ByteSpan(data)}, refuseNewEntry);
    EXPECT_EQ(created.error, -EACCES);
    EXPECT_NE(created.message.find("create the temporary file: Permission denied"), std::string::npos)
        << created.message;
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"pro.data"});
}

// Runs f on a thread of its own that lacks the capabilities letting root pass file modes by
// (capabilities belong to a thread), so the modes bind it as they bind any user.
template <class F> void withFileModesBinding(F f) {
    // The lambda takes f by reference, which holds because the thread is joined before this
    // function returns.
    std::thread bound([&] {
        // The zero stands for the calling thread. This version of the call uses two data blocks of
        // 32 capabilities each, hence the array of two.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        if (::syscall(SYS_capget, &header, caps) == 0) {
            // The number divided by 32 picks the block and the remainder picks the bit. Both
            // capabilities are below 32, so both bits are cleared in the first block.
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
                caps[cap / 32].effective &= ~(1u << (cap % 32));
            ::syscall(SYS_capset, &header, caps);
        }
        // Runs even if the capabilities could not be changed, so a caller has to check for itself
        // that modes are binding.
        f();
    });
    bound.join();
}

TEST_F(AtomicFileTest, AFolderClosedToNewEntriesByItsModeStillTakesASave) {
    const std::string path = folder_ + "pro.data";
    writeBytes(path, text("old"));
    // Read and search stay allowed, so the file can still be found and opened by name, but no
    // entry can be added or renamed in the folder.
    ASSERT_EQ(::chmod(folder_.c_str(), 0500), 0);
    const auto data = text("new");
    bool closed = false;
    bool written = false;
    withFileModesBinding([&] {
        const std::string probe = folder_ + "probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // errno is read directly after open, before the cleanup calls could change it.
        closed = fd < 0 && errno == EACCES;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
        written = bool(writeFileAtomically(path, {ByteSpan(data)}));
    });
    ::chmod(folder_.c_str(), 0700);
    // Checked after the mode has been restored, because a failed ASSERT leaves the test at once
    // and would leave the folder closed for its removal.
    ASSERT_TRUE(closed) << "the folder still took a new entry: the case is not set up";
    EXPECT_TRUE(written);
    EXPECT_EQ(readBytes(path), data);
}

TEST_F(AtomicFileTest, TheExportSweepRemovesOnlyTemporariesOfEndedWriters) {
    // A process id above any the kernel hands out stands for a writer that has ended.
    const std::string ended = ".m.pro.velkaro-tmp-2147483000-0-1";
    // This process is alive, so its temporary may belong to a write still going on and must be
    // left.
    const std::string running = ".m.pro.velkaro-tmp-" + std::to_string(::getpid()) + "-0-1";
    const std::string unparsed = ".m.pro.velkaro-tmp-x-0-1";
    for (const std::string& name : {ended, running, unparsed})
        writeBytes(folder_ + name, text("partial"));
    // The name without a readable process id stays too, since nothing shows that its writer has
    // ended.
    EXPECT_EQ(sweepAbandonedTemporaries(folder_ + "m.pro"), 1u);
    EXPECT_EQ(filesIn(folder_), (std::vector<std::string>{running, unparsed}));

    // Through a link, the sweep looks beside the file the link points to.
    writeBytes(root_ + "/elsewhere/" + ended, text("partial"));
    std::filesystem::create_symlink(root_ + "/elsewhere/m.pro", folder_ + "linked.pro");
    writeBytes(root_ + "/elsewhere/.m.pro.velkaro-tmp-2147483001-0-1", text("partial"));
    // The names searched for come from the link's target, m.pro, not from linked.pro. Both files
    // there have ended writers, so both go.
    EXPECT_EQ(sweepAbandonedTemporaries(folder_ + "linked.pro"), 2u);
    // This sweep does not ask whether the writer is alive: it takes the running and the unparsed
    // one that the other sweep left.
    EXPECT_EQ(sweepStaleTemporaries(folder_ + "m.pro"), 2u) << "at start-up every temporary goes";
}

} // namespace
} // namespace velkaro::test

namespace velkaro::test {
namespace {

// The second temporary a group write makes writes to /dev/full: the disk fills up halfway.
int secondTemporaryOnAFullDisk(const std::string& path) {
    // The count lasts for the whole process, so the full disk is tied to even calls. That fits a
    // group of two files: the first temporary succeeds and the second fails on writing, since
    // /dev/full opens normally but refuses data.
    static int made = 0;
    if (++made % 2 == 0) return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// Sets up two files with old content and the path of a journal that does not exist yet. Tests
// compare against the old and new texts to tell which side of the commit each file is on.
class GroupWriteTest : public AtomicFileTest {
  protected:
    void SetUp() override {
        AtomicFileTest::SetUp();
        first = folder_ + "macro.data";
        second = folder_ + "pro.data";
        journal = folder_ + "commit.journal";
        writeBytes(first, text("old first"));
        writeBytes(second, text("old second"));
    }
    // The arrays stay alive until the call returns, so the spans in them remain valid during the
    // write. The order of the files matters to the failing creator, which spoils the second.
    WriteResult writeBoth(TemporaryCreator create = nullptr) {
        const ByteSpan a[] = {ByteSpan(newFirst)};
        const ByteSpan b[] = {ByteSpan(newSecond)};
        const FileImage files[] = {{first, a}, {second, b}};
        return writeFilesTogether(journal, files, create);
    }
    std::string first;
    std::string second;
    std::string journal;
    std::vector<std::byte> newFirst = text("new first");
    std::vector<std::byte> newSecond = text("new second, longer");
};

TEST_F(GroupWriteTest, BothFilesAreReplacedAndNothingIsLeftBehind) {
    const WriteResult r = writeBoth();
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(readBytes(first), newFirst);
    EXPECT_EQ(readBytes(second), newSecond);
    // The listing also shows that the journal is removed once both renames are done.
    EXPECT_EQ(filesIn(folder_), (std::vector<std::string>{"macro.data", "pro.data"}));
}

TEST_F(GroupWriteTest, AFailureBeforeTheCommitLeavesBothAsTheyWere) {
    // The first temporary is already complete when the second fails, so this shows that no file is
    // renamed until all are written.
    const WriteResult full = writeBoth(secondTemporaryOnAFullDisk);
    EXPECT_FALSE(full);
    EXPECT_NE(full.message.find("No space left on device"), std::string::npos) << full.message;
    EXPECT_NE(full.message.find(second), std::string::npos) << "names the file";
    // The journal cannot be written: a folder stands where it goes.
    std::filesystem::create_directory(journal);
    // At this point both temporaries could be written and only the commit fails, which must undo
    // them as well.
    EXPECT_FALSE(writeBoth());
    std::filesystem::remove(journal);
    EXPECT_EQ(readBytes(first), text("old first"));
    EXPECT_EQ(readBytes(second), text("old second"));
    EXPECT_EQ(filesIn(folder_), (std::vector<std::string>{"macro.data", "pro.data"}));
}

TEST_F(GroupWriteTest, AWriteKilledAfterItsCommitIsFinishedAndOneKilledBeforeIsSwept) {
    // What a writer leaves when it dies between the commit and the renames.
    const std::string tempFirst = folder_ + ".macro.data.velkaro-tmp-1-2-3";
    const std::string tempSecond = folder_ + ".pro.data.velkaro-tmp-1-2-4";
    writeBytes(tempFirst, newFirst);
    writeBytes(tempSecond, newSecond);
    // The journal is a flat list of pairs, temporary and then target, each ended by a NUL. A file
    // name cannot contain a NUL, so no escaping is needed.
    const std::string entries = tempFirst + '\0' + first + '\0' + tempSecond + '\0' + second + '\0';
    writeBytes(journal, text(entries));
    EXPECT_EQ(committedContentPath(journal, second), tempSecond) << "a reader sees what was committed";
    // Finishing renames each temporary over its target and returns how many it moved, here both.
    EXPECT_EQ(completeGroupWrite(journal), 2u);
    EXPECT_EQ(readBytes(first), newFirst);
    EXPECT_EQ(readBytes(second), newSecond);
    // With the journal gone, the target itself holds the committed content.
    EXPECT_EQ(committedContentPath(journal, second), second);
    EXPECT_EQ(filesIn(folder_), (std::vector<std::string>{"macro.data", "pro.data"}));

    // Killed before the commit: no journal, so the temporaries are leftovers.
    writeBytes(tempFirst, text("uncommitted"));
    // Without a journal nothing was committed, so the temporary must not be renamed into place;
    // the sweep then removes it. At start-up, finishing must come before sweeping, or committed
    // content would be deleted.
    EXPECT_EQ(completeGroupWrite(journal), 0u);
    EXPECT_EQ(sweepStaleTemporaries(first), 1u);
    EXPECT_EQ(readBytes(first), newFirst);
}

TEST_F(GroupWriteTest, AJournalNamingAnythingButATemporaryBesideItsTargetRenamesNothing) {
    const std::string outside = folder_ + "victim";
    writeBytes(outside, text("victim"));
    // The first journal offers an ordinary file as the temporary, which would move victim over
    // pro.data. The second has a well-formed temporary name but no target to go with it.
    for (const std::string& entries :
         {outside + '\0' + second + '\0', folder_ + ".pro.data.velkaro-tmp-x" + '\0'}) {
        writeBytes(journal, text(entries));
        EXPECT_EQ(completeGroupWrite(journal), 0u);
        // A journal that is refused is still removed, so it is not met again by the next attempt.
        EXPECT_FALSE(std::filesystem::exists(journal));
    }
    EXPECT_EQ(readBytes(outside), text("victim"));
    EXPECT_EQ(readBytes(second), text("old second"));
}

} // namespace
} // namespace velkaro::test
