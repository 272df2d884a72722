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

} // namespace
} // namespace velkaro::test
