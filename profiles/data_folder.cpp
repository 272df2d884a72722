// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/data_folder_lock.h"
#include "platform/run_time_library.h"

namespace velkaro {

namespace {

std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string xdgDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore relative values.
    if (xdg != nullptr && xdg[0] == '/') return withSlash(xdg) + "velkaro/Data/";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return withSlash(home) + ".local/share/velkaro/Data/";
    return {};
}

// Installed under a prefix (bin/ beside share/velkaro/res, no res/ of its own): the user's data
// belongs in the user's folder, even where bin/ happens to be writable.
bool installed(const std::string& exeFolder) {
    return !isDirectory(exeFolder + "res") && isRegularFile(exeFolder + "../share/velkaro/res/main.xml");
}

} // namespace

std::string locateDataFolder() {
    std::string folder;
    if (const char* overridden = std::getenv("VELKARO_DATA_DIR");
        overridden != nullptr && overridden[0] != '\0') {
        folder = withSlash(overridden);
    } else if (const std::string exeFolder = executableFolder();
               !exeFolder.empty() && !installed(exeFolder)) {
        const std::string beside = exeFolder + "Data/";
        const bool usable = isDirectory(beside) ? ::access(beside.c_str(), W_OK) == 0
                                                : ::access(exeFolder.c_str(), W_OK) == 0 &&
                                                      !isRegularFile(exeFolder + "Data");
        if (usable) folder = beside;
    }
    if (folder.empty()) folder = xdgDataFolder();
    if (folder.empty()) folder = "Data/";
    return folder;
}

std::string dataFolder() {
    std::string folder = locateDataFolder();
    (void)ensureDirectory(folder);
    return folder;
}

std::string storeFolderProblem(const std::string& folder) {
    for (const std::string& level : {folder, folder + kStoreSubfolder})
        if (std::string why = untrustedFolderReason(level); !why.empty()) return why;
    return {};
}

std::string makeStoreFolder(const std::string& folder) {
    for (const std::string& level : {folder, folder + kStoreSubfolder}) {
        errno = 0;
        if (ensureDirectory(level)) {
            // Anyone who may add entries there may plant a link where our file goes, and the
            // next save would replace whatever it names.
            if (std::string why = untrustedFolderReason(level); !why.empty()) return why;
            continue;
        }
        const int error = errno;
        return level + ": cannot be made a folder: " +
               (error != 0 ? std::error_code(error, std::generic_category()).message()
                           : std::string("something else stands there"));
    }
    return {};
}

} // namespace velkaro
