/*
 * Checks file replacement, folder creation, leftover clean-up, reading and moving aside against a
 * real folder on disk. Each test puts files in place with the fixture's helpers, makes the call,
 * then looks at both the content and the list of names, since a stray temporary or a lost file
 * shows only in the list. The failure cases also check that what was there before is still there.
 */
#include "platform/atomic_file.h"

#include <filesystem>

#include "store_fixture.h"

namespace velkaro::test {
namespace {

class AtomicFileTest : public StoreFixture {
  protected:
    // The base prepares folder_ first. Creating it afterwards does no harm if it already exists.
    void SetUp() override {
        StoreFixture::SetUp();
        std::filesystem::create_directories(folder_);
    }
};

// The empty case skips memcpy because an empty vector may return a null data pointer, which memcpy
// must not be given even for zero bytes.
std::vector<std::byte> text(std::string_view s) {
    std::vector<std::byte> out(s.size());
    if (!s.empty()) std::memcpy(out.data(), s.data(), s.size());
    return out;
}

TEST_F(AtomicFileTest, PartsAreWrittenInOrderAndReplaceTheOldContent) {
    const std::string path = folder_ + "file";
    // The old text is 43 bytes and the new one 9, so writing over it in place without truncation
    // would leave a visible tail.
    writeBytes(path, text("old content that is longer than the new one"));
    const auto a = text("head-");
    // An empty part in the middle must neither end the write early nor count as a failure.
    const auto b = text("");
    const auto c = text("tail");
    ASSERT_TRUE(writeFileAtomically(path, {ByteSpan(a), ByteSpan(b), ByteSpan(c)}));
    EXPECT_EQ(readBytes(path), text("head-tail"));
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"file"}) << "no temporary file may stay behind";
}

TEST_F(AtomicFileTest, AFolderStandingAtTheTargetFailsAndLeavesNothingBehind) {
    const std::string path = folder_ + "target";
    // The subfolder makes the target a folder with content, which a file cannot replace. The
    // failed call must also remove its own temporary, so target is the sole name left.
    std::filesystem::create_directories(path + "/inside");
    const auto data = text("data");
    EXPECT_FALSE(writeFileAtomically(path, {ByteSpan(data)}));
    EXPECT_TRUE(isDirectory(path));
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"target"});
}

TEST_F(AtomicFileTest, AMissingFolderFails) {
    const auto data = text("data");
    EXPECT_FALSE(writeFileAtomically(folder_ + "missing/file", {ByteSpan(data)}));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "missing"));
}

TEST_F(AtomicFileTest, EnsureDirectoryCreatesLevelsButNeverReplacesAFile) {
    EXPECT_TRUE(ensureDirectory(folder_ + "a/b/c/"));
    EXPECT_TRUE(isDirectory(folder_ + "a/b/c"));
    EXPECT_TRUE(ensureDirectory(folder_ + "a/b/c")) << "an existing folder is fine";

    writeBytes(folder_ + "plain", text("keep me"));
    EXPECT_FALSE(ensureDirectory(folder_ + "plain"));
    // Here the plain file stands in the middle of the path rather than at its end. Both cases must
    // fail and leave its bytes alone.
    EXPECT_FALSE(ensureDirectory(folder_ + "plain/below"));
    EXPECT_EQ(readBytes(folder_ + "plain"), text("keep me"));
}

TEST_F(AtomicFileTest, SweepRemovesOnlyTheTemporariesOfItsTarget) {
    writeBytes(folder_ + "pro.data", text("live"));
    // A temporary is named with a leading dot, the target's name, then .velkaro-tmp- and a suffix.
    // The sweep needs the dot and the full target name to match, so two of these five files go.
    writeBytes(folder_ + ".pro.data.velkaro-tmp-1-2-3", text("stale"));
    writeBytes(folder_ + ".pro.data.velkaro-tmp-9-9-9", text("stale"));
    writeBytes(folder_ + ".macro.data.velkaro-tmp-1-2-3", text("another target's"));
    writeBytes(folder_ + "pro.data.velkaro-tmp-no-dot", text("not our pattern"));
    EXPECT_EQ(sweepStaleTemporaries(folder_ + "pro.data"), 2u);
    EXPECT_EQ(filesIn(folder_), (std::vector<std::string>{".macro.data.velkaro-tmp-1-2-3", "pro.data",
                                                          "pro.data.velkaro-tmp-no-dot"}));
}

TEST_F(AtomicFileTest, ReadFileTellsMissingFromNotRegularAndHonoursTheLimit) {
    // Starts with one byte in it, so the empty check below proves that a failed read clears old
    // content.
    std::vector<std::byte> out{std::byte{1}};
    EXPECT_EQ(readFile(folder_ + "none", out), ReadStatus::Missing);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(readFile(folder_, out), ReadStatus::NotRegular);

    writeBytes(folder_ + "f", text("0123456789"));
    ASSERT_EQ(readFile(folder_ + "f", out), ReadStatus::Ok);
    EXPECT_EQ(out, text("0123456789"));
    // A limit cuts the result to its first 4 bytes and still reports Ok, so the status alone
    // doesn't tell a caller that the file was longer.
    ASSERT_EQ(readFile(folder_ + "f", out, 4), ReadStatus::Ok);
    EXPECT_EQ(out, text("0123"));
}

TEST_F(AtomicFileTest, MoveAsideNeverReplacesAnEarlierCopy) {
    const std::string path = folder_ + "pro.data";
    writeBytes(path, text("first"));
    EXPECT_EQ(moveAside(path, ".damaged"), path + ".damaged");
    writeBytes(path, text("second"));
    // The plain suffix is taken by the first copy, so a number is added, starting at 2. Both
    // copies keep their own content.
    EXPECT_EQ(moveAside(path, ".damaged"), path + ".damaged-2");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(readBytes(path + ".damaged"), text("first"));
    EXPECT_EQ(readBytes(path + ".damaged-2"), text("second"));
    EXPECT_EQ(moveAside(path, ".damaged"), "") << "nothing to move";
}

} // namespace
} // namespace velkaro::test
