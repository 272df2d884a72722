// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/data_folder.h"

#include <filesystem>
#include <optional>

#include "store_fixture.h"

namespace velkaro::test {
namespace {

// Restores VELKARO_DATA_DIR whatever the test does with it.
class DataFolderTest : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        if (const char* old = std::getenv("VELKARO_DATA_DIR")) saved_ = old;
    }
    void TearDown() override {
        if (saved_)
            ::setenv("VELKARO_DATA_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("VELKARO_DATA_DIR");
        StoreFixture::TearDown();
    }
    std::optional<std::string> saved_;
};

TEST_F(DataFolderTest, TheOverrideIsUsedWithATrailingSlashAndCreated) {
    const std::string wanted = root_ + "/custom/deeper";
    ::setenv("VELKARO_DATA_DIR", wanted.c_str(), 1);
    EXPECT_EQ(dataFolder(), wanted + "/");
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
    EXPECT_EQ(settingsFilePath(dataFolder()), wanted + "/ms_2/pro.data");
    EXPECT_EQ(macroFilePath(dataFolder()), wanted + "/ms_2/macro.data");
}

TEST_F(DataFolderTest, APlainFileOfThatNameIsLeftAlone) {
    const std::string wanted = root_ + "/occupied";
    writeBytes(wanted, {std::byte{7}});
    ::setenv("VELKARO_DATA_DIR", (wanted + "/").c_str(), 1);
    EXPECT_EQ(dataFolder(), wanted + "/");
    EXPECT_TRUE(std::filesystem::is_regular_file(wanted));
    EXPECT_EQ(readBytes(wanted), std::vector<std::byte>{std::byte{7}});
}

TEST_F(DataFolderTest, LocatingCreatesNothingAndFindsWhatDataFolderUses) {
    const struct {
        const char* overridden; // below root_
        const char* expected;
    } cases[] = {
        {"/missing/deeper", "/missing/deeper/"},
        {"/missing/slash/", "/missing/slash/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overridden);
        ::setenv("VELKARO_DATA_DIR", (root_ + c.overridden).c_str(), 1);
        const std::string located = locateDataFolder();
        EXPECT_EQ(located, root_ + c.expected);
        EXPECT_FALSE(std::filesystem::exists(root_ + "/missing")) << "locating created a folder";
        EXPECT_EQ(dataFolder(), located);
        EXPECT_TRUE(std::filesystem::is_directory(located));
        std::filesystem::remove_all(root_ + "/missing");
    }
}

} // namespace
} // namespace velkaro::test
