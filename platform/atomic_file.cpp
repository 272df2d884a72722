#include "platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace velkaro {

namespace {

constexpr const char* kTempMarker = ".velkaro-tmp-";

struct SplitPath {
    std::string folder; // "." when the path has no folder part
    std::string name;
};

SplitPath splitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    if (slash == 0) return {"/", path.substr(1)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string temporaryPrefix(const std::string& name) {
    return "." + name + kTempMarker;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder == ".") return name;
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool writeAll(int fd, const std::byte* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Names must differ between threads and processes writing into the same folder at once.
std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand random{std::random_device{}()};
    return std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
           std::to_string(random() % 1000000u);
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems refuse fsync on folders; the rename itself has already happened.
    (void)::fsync(fd);
    ::close(fd);
}

int closeKeepingErrno(int fd) {
    const int saved = errno;
    const int rc = ::close(fd);
    errno = saved;
    return rc;
}

} // namespace

bool writeFileAtomically(const std::string& path, std::span<const ByteSpan> parts) {
    const SplitPath split = splitPath(path);
    if (split.name.empty()) return false;

    std::string tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tempPath = joinPath(split.folder, temporaryPrefix(split.name) + uniqueSuffix());
        // 0666 so the user's umask decides the mode, as for any file the program creates.
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = true;
    for (const ByteSpan& part : parts) {
        if (!writeAll(fd, part.data(), part.size())) {
            ok = false;
            break;
        }
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (closeKeepingErrno(fd) != 0) ok = false;
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    syncFolder(split.folder);
    return true;
}

bool writeFileAtomically(const std::string& path, std::initializer_list<ByteSpan> parts) {
    return writeFileAtomically(path, std::span<const ByteSpan>(parts.begin(), parts.size()));
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ensureDirectory(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    if (trimmed.empty()) return false;
    if (isDirectory(trimmed)) return true;
    // Create each missing level; a level that exists as something other than a folder stops us.
    for (size_t pos = 1; pos <= trimmed.size(); ++pos) {
        if (pos != trimmed.size() && trimmed[pos] != '/') continue;
        const std::string level = trimmed.substr(0, pos);
        if (isDirectory(level)) continue;
        if (::mkdir(level.c_str(), 0777) != 0 && !(errno == EEXIST && isDirectory(level))) return false;
    }
    return isDirectory(trimmed);
}

size_t sweepStaleTemporaries(const std::string& targetPath) {
    const SplitPath split = splitPath(targetPath);
    if (split.name.empty()) return 0;
    const std::string prefix = temporaryPrefix(split.name);
    DIR* dir = ::opendir(split.folder.c_str());
    if (dir == nullptr) return 0;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            stale.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    size_t removed = 0;
    for (const std::string& name : stale) {
        const std::string full = joinPath(split.folder, name);
        if (isRegularFile(full) && ::unlink(full.c_str()) == 0) ++removed;
    }
    return removed;
}

ReadStatus readFile(const std::string& path, std::vector<std::byte>& out, size_t maxBytes) {
    out.clear();
    // Non-blocking so that a pipe or device standing at the path cannot hang us before the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return ReadStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadStatus::NotRegular;
    }
    const size_t expected = size_t(st.st_size) < maxBytes ? size_t(st.st_size) : maxBytes;
    out.reserve(expected);
    std::byte buffer[65536];
    while (out.size() < maxBytes) {
        const size_t want = std::min(sizeof buffer, maxBytes - out.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            out.clear();
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    return ReadStatus::Ok;
}

std::string moveAside(const std::string& path, const std::string& suffix) {
    for (int n = 1; n <= 1000; ++n) {
        const std::string candidate = path + suffix + (n == 1 ? std::string() : "-" + std::to_string(n));
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) == 0) continue;
        if (errno != ENOENT) return {};
        // link + unlink rather than rename, so an existing name is never replaced.
        if (::link(path.c_str(), candidate.c_str()) == 0) {
            ::unlink(path.c_str());
            syncFolder(splitPath(path).folder);
            return candidate;
        }
        if (errno == EEXIST) continue;
        // Some file systems have no hard links: fall back to a rename of the name just found free.
        if (::rename(path.c_str(), candidate.c_str()) == 0) {
            syncFolder(splitPath(path).folder);
            return candidate;
        }
        return {};
    }
    return {};
}

} // namespace velkaro
