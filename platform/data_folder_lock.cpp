// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data_folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velkaro {

namespace {

std::string lockCause(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string withoutTrailingSlash(std::string path) {
    // Stops at one character, so "/" stays "/" while "/data//" becomes "/data". An empty path
    // stays empty, which tryAcquire tests for.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string untrustedFolderReason(const std::string& folder) {
    const std::string path = withoutTrailingSlash(folder);
    struct stat st {};
    // stat follows a symbolic link, so the type, owner and mode tested below are those of the
    // folder it leads to.
    if (::stat(path.c_str(), &st) != 0) {
        // A folder that does not exist yet gives no reason against it; tryAcquire therefore runs a
        // stat of its own first, to turn a missing folder into a failure.
        if (errno == ENOENT) return {};
        return path + ": " + lockCause(errno);
    }
    if (!S_ISDIR(st.st_mode)) return path + ": is not a folder";
    if (st.st_uid != ::getuid())
        return path + ": belongs to another user (uid " + std::to_string(st.st_uid) +
               "); nothing is written there";
    if ((st.st_mode & S_IWOTH) != 0)
        return path + ": other users may write into it; nothing is written there";
    // A group-writable folder is fine when the group is the user's own (user private groups).
    if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getgid())
        return path + ": the members of group " + std::to_string(st.st_gid) +
               " may write into it; nothing is written there";
    return {};
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : fd_(other.fd_), state_(other.state_), error_(std::move(other.error_)) {
    // The descriptor now has one owner. Without the -1 both destructors would close the same
    // number, which by then might belong to another open file.
    other.fd_ = -1;
    other.state_ = State::Failed;
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        // Our own lock goes first: overwriting fd_ would leak the old descriptor and leave its
        // flock held until the process ends. The test for self-assignment keeps this from closing
        // the very descriptor being moved.
        release();
        fd_ = other.fd_;
        state_ = other.state_;
        error_ = std::move(other.error_);
        other.fd_ = -1;
        other.state_ = State::Failed;
    }
    return *this;
}

DataFolderLock::~DataFolderLock() {
    release();
}

void DataFolderLock::release() {
    // Closing the descriptor drops the flock with it. The lock file itself stays in the folder,
    // and the next taker opens it again.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Only a held lock changes its state, so a Busy or Failed object keeps the error that explains
    // it. A second call finds fd_ at -1 and does nothing.
    if (state_ == State::Held) {
        state_ = State::Failed;
        error_ = "released";
    }
}

DataFolderLock DataFolderLock::tryAcquire(const std::string& folder) {
    const std::string path = withoutTrailingSlash(folder);
    DataFolderLock lock;
    if (path.empty()) {
        lock.error_ = "no data folder";
        return lock;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        lock.error_ = path + ": " + lockCause(errno);
        return lock;
    }
    if (std::string why = untrustedFolderReason(path); !why.empty()) {
        lock.error_ = std::move(why);
        return lock;
    }
    return tryAcquireFile(path + "/" + kFileName);
}

DataFolderLock DataFolderLock::tryAcquireFile(const std::string& path) {
    DataFolderLock lock;
    // No link is followed and nothing but a regular file is used: the lock file is never a way to
    // make us create or open something elsewhere. Non-blocking, so a FIFO planted there cannot hang us.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        lock.error_ = path + ": cannot be opened: " + lockCause(errno);
        return lock;
    }
    struct stat st {};
    // The test is on the open descriptor and not on the path, so the file examined is the one that
    // gets locked, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        lock.error_ = path + ": is not a regular file";
        ::close(fd);
        return lock;
    }
    int result = 0;
    // A signal may interrupt the call, which is then repeated. LOCK_NB makes a lock held elsewhere
    // fail with EWOULDBLOCK instead of waiting.
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            lock.state_ = State::Busy;
            lock.error_ = path + ": held by another process";
        } else {
            lock.error_ = path + ": cannot be locked: " + lockCause(error);
        }
        return lock;
    }
    // The object gets the descriptor only once the lock is taken; the failing paths above close it
    // themselves and leave fd_ at -1.
    lock.fd_ = fd;
    lock.state_ = State::Held;
    lock.error_.clear();
    return lock;
}

} // namespace velkaro
