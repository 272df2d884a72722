// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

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
    ASSERT_FALSE(rules.empty());
    EXPECT_NE(rules.find("ATTRS{idVendor}==\"1d57\""), std::string::npos);
    EXPECT_EQ(rules.find("1D57"), std::string::npos);
    EXPECT_NE(rules.find("KERNELS==\"0005:045E:0091.*\""), std::string::npos);
    std::istringstream lines(rules);
    int grants = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        EXPECT_NE(line.find("SUBSYSTEM==\"hidraw\""), std::string::npos) << line;
        EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
        ++grants;
    }
    EXPECT_EQ(grants, 2);
}
