// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <stop_token>
#include <string>

#include "file_descriptor.h"

namespace velmora {

// Thrown when the wait for another writer of a site was stopped (the application is leaving).
class LockWaitStopped : public std::runtime_error {
  public:
    explicit LockWaitStopped(const std::string& siteFolder)
        : std::runtime_error(siteFolder + ": stopped waiting for another writer of this site") {}
};

// The writers' lock of one site folder, held for as long as the object lives. Every writer
// (Generate Site, a live regeneration, in this process or another) opens the folder itself
// and takes an flock on that descriptor: flock locks belong to the open file description, so
// two writers in one process exclude each other too, which fcntl locks would not.
//
// Waiting never blocks in the kernel: the lock is tried, and between tries the thread waits on
// `stop` with a short, growing pause (at most 20 ms), so a stop request ends the wait at once
// and an application leaving never waits for another writer.
class SiteLock {
  public:
    // Throws FileError when the folder cannot be opened or locked, LockWaitStopped when `stop`
    // is requested before the lock is had.
    explicit SiteLock(const std::string& siteFolder, std::stop_token stop = {});
    SiteLock(const SiteLock&) = delete;
    SiteLock& operator=(const SiteLock&) = delete;

    // False where the file system cannot lock (a network file system answering ENOLCK): the
    // writer then goes on unlocked, as Velmora always did.
    bool held() const { return held_; }

    // The site folder as it was opened: a writer that works through it writes into the folder
    // it locked, wherever the folder's path leads meanwhile.
    int folder() const { return folder_.get(); }

  private:
    FileDescriptor folder_;
    bool held_ = false;
};

} // namespace velmora
