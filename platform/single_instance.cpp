// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/single_instance.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velkaro {

namespace {

constexpr const char* kName = "Velkaro";

bool isPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool socketAddress(const std::string& folder, sockaddr_un& addr) {
    const std::string path = folder + "/" + kName + ".socket";
    if (path.size() >= sizeof(addr.sun_path)) return false;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

std::string userRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && isPrivateFolder(runtime))
        return runtime;
    // No runtime folder (a bare session or CI): a folder only we own under /tmp, so nobody else can
    // plant the lock or the socket.
    const std::string fallback = "/tmp/velkaro-" + std::to_string(::getuid());
    ::mkdir(fallback.c_str(), 0700);
    if (isPrivateFolder(fallback)) {
        ::chmod(fallback.c_str(), 0700);
        return fallback;
    }
    return {};
}

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

std::optional<SingleInstanceLock> SingleInstanceLock::acquire(const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    const std::string path = folder + "/" + kName + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return SingleInstanceLock(fd);
}

InstanceChannel::~InstanceChannel() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

bool InstanceChannel::listen(const std::string& folder) {
    sockaddr_un addr{};
    if (folder.empty() || !socketAddress(folder, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ::unlink(addr.sun_path); // left by an instance that died; we hold the lock, so it is not live
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = addr.sun_path;
    return true;
}

std::optional<uint32_t> InstanceChannel::receive(const std::function<void(uint32_t)>& handle) {
    if (fd_ < 0) return std::nullopt;
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return std::nullopt;
    // Only a process of the same user may talk to us.
    ucred cred{};
    socklen_t len = sizeof(cred);
    std::optional<uint32_t> result;
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid()) {
        pollfd p{peer, POLLIN, 0};
        uint32_t message = 0;
        if (::poll(&p, 1, 1000) == 1 &&
            ::recv(peer, &message, sizeof(message), MSG_WAITALL) == sizeof(message)) {
            result = message;
            if (handle) handle(message);
            const char ack = 1;
            (void)::send(peer, &ack, 1, MSG_NOSIGNAL);
        }
    }
    ::close(peer);
    return result;
}

bool sendToFirstInstance(uint32_t message, const std::string& folder) {
    sockaddr_un addr{};
    if (folder.empty() || !socketAddress(folder, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
              ::send(fd, &message, sizeof(message), MSG_NOSIGNAL) == sizeof(message);
    if (ok) {
        // Wait, bounded, for the first instance to take it, as a synchronous send would.
        pollfd p{fd, POLLIN, 0};
        char ack = 0;
        ok = ::poll(&p, 1, 5000) == 1 && ::recv(fd, &ack, 1, 0) == 1;
    }
    ::close(fd);
    return ok;
}

} // namespace velkaro
