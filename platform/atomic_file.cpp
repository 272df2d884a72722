// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomic_file.h"

#include "platform/debug_log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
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

// Follows at most as many links as the kernel does before it gives ELOOP.
constexpr int kMaxLinkHops = 40;

std::string causeOf(int error) {
    return std::error_code(error, std::generic_category()).message();
}

WriteResult failure(const std::string& shown, const char* step, int error) {
    return {-error, shown + ": " + step + ": " + causeOf(error)};
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "something other than a file";
}

WriteResult notRegular(const std::string& shown, mode_t mode) {
    return {S_ISDIR(mode) ? -EISDIR : -EINVAL,
            shown + ": is " + kindOf(mode) + ", not a regular file; nothing was written"};
}

// Returns 0 or the errno of the failed write.
int writeAllAt(int fd, const std::byte* data, size_t size, off_t& offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return 0;
}

// Names must differ between threads and processes writing into the same folder at once. The
// process id comes first: sweepAbandonedTemporaries reads it back.
std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand random{std::random_device{}()};
    return std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
           std::to_string(random() % 1000000u);
}

// Makes the folder's entries (a rename, a new name) survive a power cut. Returns 0 or the errno of
// the failed step. File systems that cannot flush a folder say so with EINVAL (or ENOTSUP); there
// the entry is as safe as that file system makes it, and that is no failure of ours.
int syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder we may write but not read (mode 0300) cannot be opened to flush; saving there
    // worked before we flushed folders at all, so it is not made to fail now.
    if (fd < 0) return 0;
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        if (errno != EINVAL && errno != ENOTSUP && errno != EROFS) error = errno;
        break;
    }
    ::close(fd);
    return error;
}

// Writes the parts from the start of the file and cuts it after them. Returns 0 or the errno of
// the failed step, which `step` names.
int writeWhole(int fd, std::span<const ByteSpan> parts, const char*& step) {
    off_t offset = 0;
    step = "write";
    for (const ByteSpan& part : parts)
        if (const int error = writeAllAt(fd, part.data(), part.size(), offset)) return error;
    step = "truncate";
    if (::ftruncate(fd, offset) != 0) return errno;
    step = "flush to disk";
    if (::fsync(fd) != 0) return errno;
    return 0;
}

// A folder where no new entry may be made: the file itself is rewritten. Its old content is kept
// in memory so that a failed write can put it back.
WriteResult rewriteInPlace(const std::string& target, const std::string& shown,
                           std::span<const ByteSpan> parts) {
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return failure(shown, "open to rewrite in place", errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(shown, "stat", error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegular(shown, st.st_mode);
    }
    std::vector<std::byte> old(size_t(st.st_size));
    size_t got = 0;
    while (got < old.size()) {
        const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return failure(shown, "read the old content", error);
        }
        if (n == 0) break;
        got += size_t(n);
    }
    old.resize(got);

    const char* step = "";
    const int error = writeWhole(fd, parts, step);
    if (error != 0) {
        const ByteSpan oldPart(old);
        const char* ignored = "";
        (void)writeWhole(fd, std::span<const ByteSpan>(&oldPart, 1), ignored);
        ::close(fd);
        return failure(shown, step, error);
    }
    if (::close(fd) != 0) return failure(shown, "close", errno);
    return {};
}

// The temporaries of the target in its folder, as full paths, with the part after the prefix.
struct Temporary {
    std::string path;
    std::string suffix;
};

std::vector<Temporary> temporariesOf(const std::string& targetPath) {
    std::string target = resolveWriteTarget(targetPath);
    if (target.empty()) target = targetPath;
    const SplitPath split = splitPath(target);
    std::vector<Temporary> found;
    if (split.name.empty()) return found;
    const std::string prefix = temporaryPrefix(split.name);
    DIR* dir = ::opendir(split.folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            found.push_back({joinPath(split.folder, entry->d_name), entry->d_name + prefix.size()});
    }
    ::closedir(dir);
    return found;
}

// The suffix starts with the writer's process id. A name that does not parse is kept.
bool writerHasEnded(const std::string& suffix) {
    const size_t dash = suffix.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10) return false;
    long long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (suffix[i] < '0' || suffix[i] > '9') return false;
        pid = pid * 10 + (suffix[i] - '0');
    }
    if (pid <= 0) return false;
    if (pid > std::numeric_limits<pid_t>::max()) return true;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

size_t removeRegular(const std::vector<Temporary>& temporaries, bool (*keep)(const std::string&)) {
    size_t removed = 0;
    for (const Temporary& t : temporaries) {
        if (keep != nullptr && keep(t.suffix)) continue;
        if (isRegularFile(t.path) && ::unlink(t.path.c_str()) == 0) ++removed;
    }
    return removed;
}

} // namespace

std::string resolveWriteTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        // Anything but a link, or nothing at all, is the target; the write reports what it finds.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string link(size_t(st.st_size) + 1, '\0');
        ssize_t n = 0;
        while ((n = ::readlink(current.c_str(), link.data(), link.size())) == ssize_t(link.size()))
            link.resize(link.size() * 2);
        if (n < 0) return {};
        if (n == 0) {
            errno = ENOENT;
            return {};
        }
        link.resize(size_t(n));
        current = link.front() == '/' ? link : joinPath(splitPath(current).folder, link);
    }
    errno = ELOOP;
    return {};
}

WriteResult writeFileAtomically(const std::string& path, std::span<const ByteSpan> parts,
                                TemporaryCreator create) {
    const std::string target = resolveWriteTarget(path);
    if (target.empty()) return failure(path, "follow the link", errno);
    const std::string shown = target == path ? path : path + " (link to " + target + ")";
    const SplitPath split = splitPath(target);
    if (split.name.empty()) return {-EISDIR, shown + ": names a folder, not a file"};

    struct stat old {};
    bool exists = false;
    if (::lstat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) return notRegular(shown, old.st_mode);
        exists = true;
    } else if (errno != ENOENT) {
        return failure(shown, "stat", errno);
    }

    std::string tempPath;
    int fd = -1;
    int createError = EEXIST;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tempPath = joinPath(split.folder, temporaryPrefix(split.name) + uniqueSuffix());
        if (create) {
            fd = create(tempPath);
        } else {
            // 0666 so the user's umask decides the mode of a new file, as for any file the
            // program creates; a replaced file keeps its own below.
            fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }
        if (fd < 0 && errno != EEXIST) {
            createError = errno;
            break;
        }
    }
    if (fd < 0) {
        if (exists && (createError == EACCES || createError == EPERM))
            return rewriteInPlace(target, shown, parts);
        return failure(shown, "create the temporary file", createError);
    }
    // Some file systems keep no permission bits; the content matters more than the mode there.
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0)
        debugLine("%s: the file's mode could not be kept: %s", shown.c_str(), causeOf(errno).c_str());

    const char* step = "";
    int error = writeWhole(fd, parts, step);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        step = "close";
    }
    if (error == 0 && ::rename(tempPath.c_str(), target.c_str()) != 0) {
        error = errno;
        step = "rename over the old file";
    }
    if (error != 0) {
        ::unlink(tempPath.c_str());
        return failure(shown, step, error);
    }
    // Until the folder is on disk a power cut may bring the old file back. The new content is in
    // place either way, but a caller that hears of success may forget its own copy, so a failure
    // here is reported (the caller saves again later).
    if (const int folderError = syncFolder(split.folder))
        return failure(shown, "flush the folder to disk", folderError);
    return {};
}

namespace {

// The journal: for each file, its temporary and its target, each ended by a NUL.
std::vector<std::pair<std::string, std::string>> readJournal(const std::string& journalPath) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::byte> bytes;
    if (readFile(journalPath, bytes, 1 << 16) != ReadStatus::Ok) return pairs;
    std::vector<std::string> fields;
    std::string field;
    for (std::byte b : bytes) {
        if (b == std::byte{0}) {
            fields.push_back(field);
            field.clear();
        } else {
            field += char(b);
        }
    }
    if (!field.empty() || fields.size() % 2 != 0) return {};
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        const SplitPath temp = splitPath(fields[i]);
        const SplitPath target = splitPath(fields[i + 1]);
        // Only a temporary of that very target, beside it: a journal never renames anything else.
        if (temp.folder != target.folder || target.name.empty() ||
            temp.name.rfind(temporaryPrefix(target.name), 0) != 0)
            return {};
        pairs.emplace_back(fields[i], fields[i + 1]);
    }
    return pairs;
}

struct Prepared {
    std::string temp;
    std::string target;
    std::string shown;
};

void removeTemporaries(const std::vector<Prepared>& prepared) {
    for (const Prepared& p : prepared)
        ::unlink(p.temp.c_str());
}

} // namespace

WriteResult writeFilesTogether(const std::string& journalPath, std::span<const FileImage> files,
                               TemporaryCreator create) {
    std::vector<Prepared> prepared;
    for (const FileImage& file : files) {
        const std::string target = resolveWriteTarget(file.path);
        if (target.empty()) {
            removeTemporaries(prepared);
            return failure(file.path, "follow the link", errno);
        }
        const std::string shown = target == file.path ? file.path : file.path + " (link to " + target + ")";
        const SplitPath split = splitPath(target);
        struct stat old {};
        bool exists = false;
        if (::lstat(target.c_str(), &old) == 0) {
            if (!S_ISREG(old.st_mode)) {
                removeTemporaries(prepared);
                return notRegular(shown, old.st_mode);
            }
            exists = true;
        } else if (errno != ENOENT) {
            const int error = errno;
            removeTemporaries(prepared);
            return failure(shown, "stat", error);
        }
        std::string tempPath;
        int fd = -1;
        int createError = EEXIST;
        for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
            tempPath = joinPath(split.folder, temporaryPrefix(split.name) + uniqueSuffix());
            fd = create ? create(tempPath)
                        : ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) {
                createError = errno;
                break;
            }
        }
        if (fd < 0) {
            removeTemporaries(prepared);
            return failure(shown, "create the temporary file", createError);
        }
        if (exists) (void)::fchmod(fd, old.st_mode & 07777);
        const char* step = "";
        int error = writeWhole(fd, file.parts, step);
        if (::close(fd) != 0 && error == 0) {
            error = errno;
            step = "close";
        }
        prepared.push_back({tempPath, target, shown});
        if (error != 0) {
            removeTemporaries(prepared);
            return failure(shown, step, error);
        }
    }
    for (const Prepared& p : prepared)
        syncFolder(splitPath(p.target).folder);

    std::string journal;
    for (const Prepared& p : prepared) {
        journal += p.temp;
        journal += '\0';
        journal += p.target;
        journal += '\0';
    }
    const WriteResult committed = writeFileAtomically(
        journalPath, {std::as_bytes(std::span<const char>(journal.data(), journal.size()))});
    if (!committed) {
        removeTemporaries(prepared);
        return committed;
    }
    // Committed: from here on the next completeGroupWrite finishes whatever this does not.
    WriteResult result;
    for (const Prepared& p : prepared) {
        if (::rename(p.temp.c_str(), p.target.c_str()) != 0 && result.ok())
            result = failure(p.shown, "rename over the old file", errno);
    }
    for (const Prepared& p : prepared)
        syncFolder(splitPath(p.target).folder);
    if (result.ok()) {
        ::unlink(journalPath.c_str());
        syncFolder(splitPath(journalPath).folder);
    }
    return result;
}

size_t completeGroupWrite(const std::string& journalPath) {
    struct stat st {};
    if (::lstat(journalPath.c_str(), &st) != 0) return 0;
    size_t forward = 0;
    for (const auto& [temp, target] : readJournal(journalPath)) {
        if (!isRegularFile(temp)) continue; // renamed already
        if (::rename(temp.c_str(), target.c_str()) == 0) {
            ++forward;
            syncFolder(splitPath(target).folder);
        }
    }
    ::unlink(journalPath.c_str());
    syncFolder(splitPath(journalPath).folder);
    return forward;
}

std::string committedContentPath(const std::string& journalPath, const std::string& target) {
    struct stat st {};
    if (::lstat(journalPath.c_str(), &st) != 0) return target;
    std::string resolved = resolveWriteTarget(target);
    if (resolved.empty()) resolved = target;
    for (const auto& [temp, journalTarget] : readJournal(journalPath))
        if (journalTarget == resolved && isRegularFile(temp)) return temp;
    return target;
}

WriteResult writeFileAtomically(const std::string& path, std::initializer_list<ByteSpan> parts,
                                TemporaryCreator create) {
    return writeFileAtomically(path, std::span<const ByteSpan>(parts.begin(), parts.size()), create);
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
        if (::mkdir(level.c_str(), 0755) != 0) {
            if (errno == EEXIST && isDirectory(level)) continue;
            return false;
        }
        // The new folder's name lives in its parent: flushed, so that a file saved into it and
        // flushed later is not left without a folder after a power cut.
        (void)syncFolder(splitPath(level).folder);
    }
    return isDirectory(trimmed);
}

size_t sweepStaleTemporaries(const std::string& targetPath) {
    return removeRegular(temporariesOf(targetPath), nullptr);
}

size_t sweepAbandonedTemporaries(const std::string& targetPath) {
    return removeRegular(temporariesOf(targetPath),
                         [](const std::string& suffix) { return !writerHasEnded(suffix); });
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
            (void)syncFolder(splitPath(path).folder);
            return candidate;
        }
        if (errno == EEXIST) continue;
        // Some file systems have no hard links: fall back to a rename of the name just found free.
        if (::rename(path.c_str(), candidate.c_str()) == 0) {
            (void)syncFolder(splitPath(path).folder);
            return candidate;
        }
        return {};
    }
    return {};
}

} // namespace velkaro
