// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One utility per user session: a lock file and a local socket, both named "Velkaro", in the
// user's runtime folder. The first instance holds the lock and listens on the socket; a second
// launch sends the first its message number and leaves. What keeps two writers off the same
// files is the data folder's own lock (platform/data_folder_lock.h), not this one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velkaro {

// $XDG_RUNTIME_DIR when it is a folder of ours that nobody else may enter; else a private folder
// of ours under $HOME ("~/.cache/velkaro/run", mode 0700), never a guessable name in a shared
// folder. Empty, with why filled, when neither can be had.
std::string userRuntimeFolder(std::string* why = nullptr);

class SingleInstanceLock {
  public:
    SingleInstanceLock() = default;
    SingleInstanceLock(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    ~SingleInstanceLock();

    // Takes the lock without waiting; nullopt while another process holds it, or when it cannot
    // be taken (error, when given, says which and why).
    static std::optional<SingleInstanceLock> acquire(const std::string& folder = userRuntimeFolder(),
                                                     std::string* error = nullptr, bool* busy = nullptr);
    bool held() const { return fd_ >= 0; }

  private:
    explicit SingleInstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The first instance's end of the socket. The user-interface thread watches fd() and calls
// receive() when it is readable; receive() never waits for a peer.
class InstanceChannel {
  public:
    // Only this message is taken from a peer; anything else drops the peer.
    explicit InstanceChannel(uint32_t acceptedMessage = 1281) : accepted_(acceptedMessage) {}
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;
    ~InstanceChannel();

    // Call only while holding the SingleInstanceLock: a stale socket of a dead instance is replaced.
    bool listen(const std::string& folder = userRuntimeFolder());
    // Readable when a peer connects or a connected peer has something to say.
    int fd() const { return pollFd_; }
    // Takes new peers and reads the ones that spoke, without blocking. A peer of another user,
    // one that closes or sends anything but the accepted message is dropped; one that says nothing
    // waits (a few at most, for a second at most) without holding anything up. The accepted
    // message is handled by handle before the peer is told it was taken, so the second launch
    // waits until the first has acted on it. Returns the message when one was handled.
    std::optional<uint32_t> receive(const std::function<void(uint32_t)>& handle = {});
    size_t waitingPeers() const { return peers_.size(); }

  private:
    struct Peer {
        int fd;
        std::chrono::steady_clock::time_point since;
    };
    void dropPeer(size_t i);
    bool readPeer(size_t i, const std::function<void(uint32_t)>& handle, std::optional<uint32_t>& result);

    uint32_t accepted_;
    int fd_ = -1;
    int pollFd_ = -1;
    std::string path_;
    std::vector<Peer> peers_;
};

// A second launch: hands the message to the first instance and waits for it to be taken.
// False when no instance listens.
bool sendToFirstInstance(uint32_t message, const std::string& folder = userRuntimeFolder());

} // namespace velkaro
