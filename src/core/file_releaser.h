// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "file_descriptor.h"

namespace velmora {

// Lets go of replaced files on threads of its own. Renaming a new file over an old one drops the
// old file's last name, and whoever drops its last reference frees its blocks; on a file system
// that discards freed blocks at once (ext4 mounted with "discard", common on SSDs and virtual
// disks) that is a wait on the disk of about a tenth of a millisecond per file, which a writer
// of ten thousand pages, or a live update that a tab waits for, need not take. A writer opens
// the old file (O_PATH) before the rename and hands the descriptor here. The waits of several
// threads overlap on the disk, so a few threads keep up with a writer on every core.
class FileReleaser {
  public:
    explicit FileReleaser(std::size_t threads);
    // Lets go of everything still held, then waits for its threads.
    ~FileReleaser();
    FileReleaser(const FileReleaser&) = delete;
    FileReleaser& operator=(const FileReleaser&) = delete;

    // Closes `file` on one of the threads. When many wait already, the caller closes one
    // itself, so a slow disk cannot make the held files pile up.
    void release(FileDescriptor file);

    // Returns once every file handed here so far has been let go of: a writer short of room
    // waits for the blocks they give back.
    void releaseAll();

  private:
    void work(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any queued_;
    std::condition_variable released_;
    std::deque<int> files_; // descriptors this owns
    std::size_t closing_ = 0;
    std::vector<std::jthread> threads_; // last: they start once everything above exists
};

} // namespace velmora
