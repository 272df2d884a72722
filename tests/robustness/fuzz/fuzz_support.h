// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the fuzz targets share: checks that stay in release builds and abort, so libFuzzer reports a
// broken promise as a crash with its input, and one scratch folder per run for the readers of files.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace velkaro::fuzz {

inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// Created on first use and removed at exit. Never freed, so the exit handler still has its name.
inline const std::string& scratch() {
    static const std::string& folder = *[] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkaro-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "a scratch folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return new std::string(pattern);
    }();
    return folder;
}

// A folder of its own under the scratch folder, emptied: each input starts from nothing.
inline std::string freshFolder(const char* name) {
    const std::string folder = scratch() + "/" + name + "/";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    return folder;
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    check(bool(out.flush()), "the input written to the scratch folder");
}

} // namespace velkaro::fuzz
