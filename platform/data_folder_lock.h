// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One writer per data folder. Whoever writes pro.data and macro.data (the program for its whole
// run, each writing command of velkaro-cli, the session service) holds an advisory lock (flock) on
// "velkaro.lock" inside the folder it writes, so the lock goes with the data whatever runtime
// folder or session the writer comes from. Closing the descriptor, or the process ending, lets go.

#include <string>

namespace velkaro {

// Why a folder we are about to write into cannot be trusted: not a folder, owned by another user,
// or writable by others (anyone who may add entries there may plant a link where our file goes).
// Empty when it is fine or does not exist yet.
std::string untrustedFolderReason(const std::string& folder);

class DataFolderLock {
  public:
    enum class State {
        Held,   // ours until this object goes
        Busy,   // another process holds it: another writer runs
        Failed, // the lock could not be tried at all; error() says why
    };

    static constexpr const char* kFileName = "velkaro.lock";

    DataFolderLock() = default;
    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock();

    // Takes the lock of the data folder (with or without its trailing "/") without waiting. The
    // folder must exist; one not owned by the user or writable by others fails.
    static DataFolderLock tryAcquire(const std::string& folder);
    // The same on a lock file at path, with no check of its folder (the runtime folder's lock).
    static DataFolderLock tryAcquireFile(const std::string& path);

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }
    bool busy() const { return state_ == State::Busy; }
    // "<path>: <what failed>: <cause>" when Failed or Busy; empty when Held.
    const std::string& error() const { return error_; }
    // Lets go now instead of at destruction.
    void release();

  private:
    int fd_ = -1;
    State state_ = State::Failed;
    std::string error_ = "not taken";
};

} // namespace velkaro
