// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One utility (or one writing command-line tool) at a time per user: a lock file and a local socket,
// both named "Velkaro", in the user's runtime folder. The first instance holds the lock and listens
// on the socket; a second launch sends the first its message number and leaves.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velkaro {

// $XDG_RUNTIME_DIR when it is a usable folder, else a private folder of ours under /tmp.
std::string userRuntimeFolder();

class SingleInstanceLock {
  public:
    SingleInstanceLock() = default;
    SingleInstanceLock(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    ~SingleInstanceLock();

    // Takes the lock without waiting; nullopt while another process holds it.
    static std::optional<SingleInstanceLock> acquire(const std::string& folder = userRuntimeFolder());
    bool held() const { return fd_ >= 0; }

  private:
    explicit SingleInstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The first instance's end of the socket. The user-interface thread watches fd() and calls
// receive() when it is readable.
class InstanceChannel {
  public:
    InstanceChannel() = default;
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;
    ~InstanceChannel();

    // Call only while holding the SingleInstanceLock: a stale socket of a dead instance is replaced.
    bool listen(const std::string& folder = userRuntimeFolder());
    int fd() const { return fd_; }
    // One message from a waiting peer, if any: handled by handle before the peer is told it was
    // taken, so the second launch waits until the first has acted on it. Returns the message.
    std::optional<uint32_t> receive(const std::function<void(uint32_t)>& handle = {});

  private:
    int fd_ = -1;
    std::string path_;
};

// A second launch: hands the message to the first instance and waits for it to be taken.
// False when no instance listens.
bool sendToFirstInstance(uint32_t message, const std::string& folder = userRuntimeFolder());

} // namespace velkaro
