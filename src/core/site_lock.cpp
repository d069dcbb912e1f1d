// SPDX-License-Identifier: MIT
#include "site_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>

#include "errors.h"

namespace velmora {
namespace {

// Takes a site folder's lock by polling: the constructor opens the folder, then alternates
// non-blocking flock attempts with stoppable pauses until the lock is had, locking proves
// unsupported, or an exception ends it.
enum class Attempt { taken, busy, unsupported };

Attempt tryLock(int fd, const std::string& siteFolder) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Attempt::taken;
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return Attempt::busy;
        if (errno == ENOLCK || errno == EOPNOTSUPP)
            return Attempt::unsupported;
        throw fileErrorFromErrno(siteFolder, errno);
    }
}

// Returns false when `stop` was requested during the pause.
bool pause(const std::stop_token& stop, std::chrono::milliseconds length) {
    std::mutex mutex;
    // Nothing notifies this and the predicate stays false, so only the timeout or a stop ends the
    // wait.
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    return !never.wait_for(lock, stop, length, [] { return false; }) && !stop.stop_requested();
}

int openFolder(const std::string& siteFolder) {
    // Without O_CLOEXEC a program started by exec would inherit the descriptor and could keep the
    // flock held after this one is closed.
    const int fd = ::open(siteFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw fileErrorFromErrno(siteFolder, errno);
    return fd;
}

} // namespace

SiteLock::SiteLock(const std::string& siteFolder, std::stop_token stop)
    : folder_(openFolder(siteFolder)) {
    std::chrono::milliseconds wait{1};
    for (;;) {
        // Tried before `stop` is looked at, so a free lock is taken even after a stop request.
        const Attempt attempt = tryLock(folder_.get(), siteFolder);
        if (attempt != Attempt::busy) {
            held_ = attempt == Attempt::taken;
            return;
        }
        if (stop.stop_requested() || !pause(stop, wait))
            throw LockWaitStopped(siteFolder);
        // Pauses run 1, 2, 4, 8, 16, then 20 ms, as 32 is capped.
        wait = std::min(wait * 2, std::chrono::milliseconds{20});
    }
}

} // namespace velmora
