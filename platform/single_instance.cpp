// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/single_instance.h"

#include "platform/data_folder_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace velkaro {

namespace {

constexpr const char* kName = "Velkaro";
// Peers that connected but have not spoken yet: a second launch speaks at once, so a few suffice
// and one that stays silent this long is not a second launch.
constexpr size_t kMaxWaitingPeers = 8;
constexpr auto kSilentPeerLimit = std::chrono::seconds(1);

std::string instanceCause(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Ours, a folder, and nobody else may enter it: what the lock and the socket need.
std::string privateFolderProblem(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path + ": " + instanceCause(errno);
    if (!S_ISDIR(st.st_mode)) return path + ": is not a folder";
    if (st.st_uid != ::getuid())
        return path + ": belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & 077) != 0) return path + ": other users may enter it";
    return {};
}

bool makeFolders(const std::string& path, std::string& why) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string level = path.substr(0, pos);
        if (::mkdir(level.c_str(), pos == path.size() ? 0700 : 0755) != 0 && errno != EEXIST) {
            why = level + ": cannot be made a folder: " + instanceCause(errno);
            return false;
        }
    }
    return true;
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

std::string userRuntimeFolder(std::string* why) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        if (privateFolderProblem(runtime).empty()) return runtime;
    // No usable runtime folder (cron, ssh, su, a bare session): one of our own in our home, which
    // nobody else can create first or plant anything in.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        if (why) *why = "no runtime folder: XDG_RUNTIME_DIR is not usable and HOME is not set";
        return {};
    }
    std::string base = home;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/.cache/velkaro/run";
    std::string problem;
    if (!makeFolders(folder, problem)) {
        if (why) *why = problem;
        return {};
    }
    struct stat st {};
    // Ours but too open (made under another umask, or by hand): closed again.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) != 0)
        ::chmod(folder.c_str(), 0700);
    problem = privateFolderProblem(folder);
    if (!problem.empty()) {
        if (why) *why = problem;
        return {};
    }
    return folder;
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

std::optional<SingleInstanceLock> SingleInstanceLock::acquire(const std::string& folder, std::string* error,
                                                              bool* busy) {
    if (busy) *busy = false;
    if (folder.empty()) {
        if (error) *error = "no runtime folder";
        return std::nullopt;
    }
    const std::string path = folder + "/" + kName + ".lock";
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        if (error) *error = path + ": cannot be opened: " + instanceCause(errno);
        return std::nullopt;
    }
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK) {
            if (busy) *busy = true;
            if (error) *error = path + ": held by another process";
        } else if (error) {
            *error = path + ": cannot be locked: " + instanceCause(cause);
        }
        return std::nullopt;
    }
    return SingleInstanceLock(fd);
}

InstanceChannel::~InstanceChannel() {
    for (const Peer& peer : peers_)
        ::close(peer.fd);
    if (pollFd_ >= 0) ::close(pollFd_);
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
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    // One descriptor for the listener and every waiting peer, so the event loop watches them all.
    const int pollFd = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (pollFd < 0 || ::epoll_ctl(pollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
        if (pollFd >= 0) ::close(pollFd);
        ::close(fd);
        ::unlink(addr.sun_path);
        return false;
    }
    fd_ = fd;
    pollFd_ = pollFd;
    path_ = addr.sun_path;
    return true;
}

void InstanceChannel::dropPeer(size_t i) {
    ::close(peers_[i].fd); // closing takes it out of the epoll set
    peers_.erase(peers_.begin() + long(i));
}

// True when the peer is done with (handled or dropped) and has been removed.
bool InstanceChannel::readPeer(size_t i, const std::function<void(uint32_t)>& handle,
                               std::optional<uint32_t>& result) {
    uint32_t message = 0;
    const ssize_t n = ::recv(peers_[i].fd, &message, sizeof message, MSG_DONTWAIT | MSG_PEEK);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (n == ssize_t(sizeof message)) {
        (void)::recv(peers_[i].fd, &message, sizeof message, MSG_DONTWAIT);
        if (message == accepted_) {
            result = message;
            if (handle) handle(message);
            const char ack = 1;
            (void)::send(peers_[i].fd, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    // A second launch sends its four bytes in one go; fewer, more or none is not one.
    dropPeer(i);
    return true;
}

std::optional<uint32_t> InstanceChannel::receive(const std::function<void(uint32_t)>& handle) {
    std::optional<uint32_t> result;
    if (fd_ < 0) return result;
    for (;;) {
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) break;
        // Only a process of the same user may talk to us.
        ucred cred{};
        socklen_t len = sizeof(cred);
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
            ::close(peer);
            continue;
        }
        if (peers_.size() >= kMaxWaitingPeers) dropPeer(0); // the one that waited longest
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = peer;
        if (::epoll_ctl(pollFd_, EPOLL_CTL_ADD, peer, &event) != 0) {
            ::close(peer);
            continue;
        }
        peers_.push_back({peer, std::chrono::steady_clock::now()});
    }
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < peers_.size();) {
        if (readPeer(i, handle, result)) continue;
        if (now - peers_[i].since > kSilentPeerLimit) {
            dropPeer(i);
            continue;
        }
        ++i;
    }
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
