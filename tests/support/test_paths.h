// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the tests find the source tree, their build folder and the programs and libraries built for
// them. The absolute paths are compiled into test_paths.cpp alone: a clone in another folder
// compiles that one file again and takes every other test object from the compiler cache.

#include <string>

namespace velkaro::test_paths {

std::string sourceDir();
std::string binaryDir();
// A file or folder of the source tree, named relative to its root ("res/").
std::string source(const std::string& relative);

// Built files. Empty where this build has no such target; a test folder that uses one depends on
// its target, so there it is always built.
std::string cli();           // velkaro-cli
std::string driverLibrary(); // hiddriver_4k_1
std::string partialDriver(); // velkaro_test_partial_driver
std::string hookLibrary();   // velkaro_hook
std::string storeSaveLoop(); // store_save_loop

} // namespace velkaro::test_paths
