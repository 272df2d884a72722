// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole-file writes that never leave a half-written file behind, plus the small folder and read
// helpers the stores need. Plain POSIX; safe to call from any thread (no shared state).
//
// A write goes to a temporary file in the target's own folder (".<name>.velkaro-tmp-..."), is
// flushed to disk (fsync), renamed over the target, and the folder is flushed (fsync), in that
// order. What a caller gets:
// - after a crash or a power cut at any moment the target is whole: the old file or the new one;
// - once writeFileAtomically has returned success, the new content survives a power cut;
// - until it returns, a power cut leaves the old content (or, in the last instant, the new);
// - a failure of the last step (flushing the folder) is reported although the new content is
//   already in place: it may still be lost to a power cut, so the caller should save again.
// Without the first flush a power cut after the rename can leave an empty file on file systems
// that write data later than names (ext4 without auto_da_alloc, XFS); without the second the
// rename itself may be lost. scripts/power-cut.sh shows both in a virtual machine.
// Callers that write the same target from several threads serialise those writes themselves (the
// stores do).
//
// What the user set up stays: a symbolic link is followed and the file it points to is replaced
// (the temporary goes beside that file), the new file gets the old file's permission bits, and a
// target that is neither a regular file nor absent (a folder, FIFO, device or socket) is refused.
// In a folder where no new entry may be made, an existing writable file is rewritten in place;
// that one path cannot promise old-or-new after a crash, but it saves where renaming never could.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace velkaro {

using ByteSpan = std::span<const std::byte>;

template <class T> ByteSpan bytesOf(const T& object) {
    return std::as_bytes(std::span<const T, 1>(&object, 1));
}

template <class T> ByteSpan bytesOf(const std::vector<T>& objects) {
    return std::as_bytes(std::span<const T>(objects));
}

// The outcome of a write: which step failed and why, in the -errno form.
struct WriteResult {
    int error = 0;       // 0, or -errno of the step that failed
    std::string message; // "<path>: <step>: <cause>"; empty on success
    bool ok() const { return error == 0; }
    explicit operator bool() const { return ok(); }
};

// Makes the temporary file of a write: a descriptor open for writing, or -1 with errno set. Null:
// open(2), as the program always does. Tests, which run as root and so may add entries to any
// folder, hand in one that refuses as a folder closed to new entries does.
using TemporaryCreator = int (*)(const std::string& path);

// Writes the parts one after another as the new content of path. On failure the target is left
// as it was and the temporary file is removed.
WriteResult writeFileAtomically(const std::string& path, std::span<const ByteSpan> parts,
                                TemporaryCreator create = nullptr);
WriteResult writeFileAtomically(const std::string& path, std::initializer_list<ByteSpan> parts,
                                TemporaryCreator create = nullptr);

// One file of a group write: its path and its new content.
struct FileImage {
    std::string path;
    std::span<const ByteSpan> parts;
};

// Writes several files as one change: after a crash or a failure at any point, either every file
// holds its old content or every one its new (once the next completeGroupWrite has run). Each new
// content goes to a temporary beside its target first; then a journal naming the temporaries is
// written atomically (that write is the commit), the temporaries are renamed over their targets
// in the order given, and the journal is removed. Targets are followed and refused as
// writeFileAtomically does. On failure before the commit nothing has changed and the temporaries
// are gone.
WriteResult writeFilesTogether(const std::string& journalPath, std::span<const FileImage> files,
                               TemporaryCreator create = nullptr);
// Finishes a group write that was interrupted after its commit: the temporaries its journal names
// are renamed over their targets and the journal goes. Call before sweepStaleTemporaries of those
// targets (which would remove the temporaries) and only while holding the folder's lock. Returns
// how many files were brought forward.
size_t completeGroupWrite(const std::string& journalPath);
// The file a reader should read for target: a committed but unfinished group write's temporary,
// else target itself. Reads nothing else and changes nothing.
std::string committedContentPath(const std::string& journalPath, const std::string& target);

// The file a write of path replaces: path with its symbolic links followed (a dangling link gives
// the file it names). Empty, with errno set, when the links loop or cannot be read.
std::string resolveWriteTarget(const std::string& path);

// True when path is a directory afterwards: creates it (and missing parents) when no directory of
// that name exists. A plain file of that name is left alone and gives false.
bool ensureDirectory(const std::string& path);
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);

// Removes temporary files that an interrupted writeFileAtomically of this target left in its
// folder. Returns how many were removed. Call before the first write of the target, never while
// another thread may be writing it.
size_t sweepStaleTemporaries(const std::string& targetPath);
// The same for targets that another program may be writing at this moment (exports): only the
// temporaries whose writing process has ended are removed.
size_t sweepAbandonedTemporaries(const std::string& targetPath);

enum class ReadStatus {
    Ok,
    Missing,    // no such file
    NotRegular, // a folder, device or pipe stands there
    Failed,     // could not be opened or read
};

// Reads the whole file, or at most maxBytes of it.
ReadStatus readFile(const std::string& path, std::vector<std::byte>& out, size_t maxBytes = SIZE_MAX);

// Moves path aside to path + suffix, or path + suffix + "-2", "-3", ... when that name is taken,
// so a file we cannot use is kept for the user instead of being overwritten. Returns the new path,
// empty when the move failed.
std::string moveAside(const std::string& path, const std::string& suffix);

} // namespace velkaro
