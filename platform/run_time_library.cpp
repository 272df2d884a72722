// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_time_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <utility>

// The installed tree's private library folder relative to its programs' folder; set by the build
// from the install layout. Relative, so no path of the build machine is compiled in.
#ifndef VELKARO_PRIVATE_LIBRARY_FOLDER
#define VELKARO_PRIVATE_LIBRARY_FOLDER "../lib/velkaro"
#endif

namespace velkaro {

RunTimeLibrary::~RunTimeLibrary() {
    unload();
}

RunTimeLibrary::RunTimeLibrary(RunTimeLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

RunTimeLibrary& RunTimeLibrary::operator=(RunTimeLibrary&& other) noexcept {
    if (this != &other) {
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool RunTimeLibrary::load(const std::string& path) {
    unload();
    // RTLD_NOW: a library with an unresolved symbol fails here, not in the middle of a call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = why != nullptr ? why : "cannot load " + path;
        return false;
    }
    error_.clear();
    return true;
}

void RunTimeLibrary::unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}

void* RunTimeLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return dlsym(handle_, name);
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string path(buffer, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string besideExecutable(const std::string& name) {
    const std::string folder = executableFolder();
    return (folder.empty() ? std::string("./") : folder) + name;
}

std::string privateLibraryFolder() {
    std::string folder = VELKARO_PRIVATE_LIBRARY_FOLDER;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string runTimeLibraryPath(const std::string& name) {
    const std::string beside = besideExecutable(name);
    struct stat info {};
    if (::stat(beside.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return beside;
    const std::string folder = executableFolder();
    if (folder.empty()) return beside;
    const std::string installed = folder + privateLibraryFolder() + name;
    if (::stat(installed.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return installed;
    return beside;
}

} // namespace velkaro
