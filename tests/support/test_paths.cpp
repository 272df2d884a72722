// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_paths.h"

namespace velkaro::test_paths {

std::string sourceDir() {
    return VELKARO_SOURCE_DIR;
}

std::string binaryDir() {
    return VELKARO_BINARY_DIR;
}

std::string source(const std::string& relative) {
    return sourceDir() + '/' + relative;
}

std::string cli() {
    return VELKARO_CLI_PATH;
}

std::string driverLibrary() {
    return VELKARO_DRIVER_LIBRARY;
}

std::string partialDriver() {
    return VELKARO_PARTIAL_DRIVER;
}

std::string hookLibrary() {
    return VELKARO_HOOK_LIBRARY;
}

std::string storeSaveLoop() {
    return VELKARO_STORE_SAVE_LOOP;
}

} // namespace velkaro::test_paths
