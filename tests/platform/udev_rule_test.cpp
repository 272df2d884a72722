// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/udev_rule.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Checks the packaged udev rule file as text, then the shell command and the message shown to a
// user who was refused access. The command depends on what lies near the program's folder, so
// small folder trees are built under the temporary directory to play an installed copy, a build
// tree and neither. Nothing is installed and udev is not asked.
std::string ruleFile() {
    std::ifstream in(velkaro::test_paths::source("packaging/udev/70-velkaro.rules"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// udev compares ATTRS{idVendor} with sysfs text, which is lower-case hex: an upper-case id never
// matches and the user silently gets no access.
TEST(UdevRule, GrantsTheReceiversAndTheBluetoothMouseToTheDesktopUser) {
    const std::string rules = ruleFile();
    // A file that cannot be opened also reads as empty, and the search for the unwanted upper-case
    // id would then pass for nothing.
    ASSERT_FALSE(rules.empty());
    EXPECT_NE(rules.find("ATTRS{idVendor}==\"1d57\""), std::string::npos);
    EXPECT_EQ(rules.find("1D57"), std::string::npos);
    // KERNELS is compared with a kernel device name, which spells its hex digits in upper case,
    // unlike the sysfs attribute above.
    EXPECT_NE(rules.find("KERNELS==\"0005:045E:0091.*\""), std::string::npos);
    std::istringstream lines(rules);
    int grants = 0;
    for (std::string line; std::getline(lines, line);) {
        // Comments and blank lines grant nothing; each line left must be a complete grant by
        // itself.
        if (line.empty() || line[0] == '#') continue;
        EXPECT_NE(line.find("SUBSYSTEM==\"hidraw\""), std::string::npos) << line;
        EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
        ++grants;
    }
    EXPECT_EQ(grants, 2);
}

namespace {

// A folder tree that lives as long as the object. The process id and test name keep parallel runs
// apart, but two trees in one test would share a root, so each is scoped to its own block.
struct TempTree {
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("velkaro-rule-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempTree() { std::filesystem::create_directories(root); }
    ~TempTree() { std::filesystem::remove_all(root); }
    void file(const std::string& relative) {
        std::filesystem::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "rule\n";
    }
};

} // namespace

// The command a refused user is told: the installed rule only needs applying; from a build tree,
// the tree's rule is installed first (quoted for the shell where its path needs it).
TEST(UdevRuleCommand, InstallsTheRuleOfThisTreeOrAppliesTheInstalledOne) {
    const std::string apply =
        "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw";
    {
        TempTree installed;
        installed.file("lib/udev/rules.d/70-velkaro.rules");
        // The rule is looked for relative to the program folder: from bin, it is in the
        // neighbouring lib.
        std::filesystem::create_directories(installed.root / "bin");
        EXPECT_EQ(velkaro::udevRuleCommand((installed.root / "bin").string() + "/"), apply);
    }
    {
        TempTree tree;
        tree.file("source tree/packaging/udev/70-velkaro.rules");
        std::filesystem::create_directories(tree.root / "source tree" / "res");
        std::filesystem::create_directories(tree.root / "build" / "bin");
        // This link is the build folder's one tie to the source tree, so the rule can be found
        // only by following it. The space in the folder name is what calls for the quotes.
        std::filesystem::create_directory_symlink(tree.root / "source tree" / "res",
                                                  tree.root / "build" / "bin" / "res");
        const std::string rule =
            std::filesystem::canonical(tree.root / "source tree/packaging/udev/70-velkaro.rules").string();
        EXPECT_EQ(velkaro::udevRuleCommand((tree.root / "build" / "bin").string() + "/"),
                  "sudo install -m 644 '" + rule + "' /etc/udev/rules.d/ && " + apply);
    }
    {
        TempTree nowhere;
        // With no rule found, the command falls back to the bare file name.
        EXPECT_EQ(velkaro::udevRuleCommand(nowhere.root.string() + "/"),
                  "sudo install -m 644 70-velkaro.rules /etc/udev/rules.d/ && " + apply);
    }
}

TEST(UdevRuleCommand, TheTextNamesTheNodesTheCauseAndTheCommand) {
    const std::string text = velkaro::accessDeniedText({"/dev/hidraw3", "/dev/hidraw4"}, "the command");
    EXPECT_NE(text.find("/dev/hidraw3, /dev/hidraw4"), std::string::npos) << text;
    EXPECT_NE(text.find("permission denied"), std::string::npos) << text;
    EXPECT_NE(text.find("udev rule"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 11), "the command") << text;
}
