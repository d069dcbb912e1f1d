// SPDX-License-Identifier: MIT
#include "fuse_mirror.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "wait_limit.h"

// Runs bindfs as a child process and controls it by signals to make a mount that can stall and
// recover. The constructor starts it and polls until the folder is a mount point or the process
// has ended. The process id and the mounted flag carry the state: an id of -1 means there is no
// child left to signal or reap. Both the destructor and a failed constructor clean up through
// release().
extern char** environ;

namespace velmora::testkit {
namespace {

namespace fs = std::filesystem;

// Polls a process's state, which has no signal to wait on, within the tests' patience.
bool waitUntil(const std::function<bool()>& condition) {
    // The steady clock keeps the deadline unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience);
    // The condition is tested before the deadline, so one that already holds succeeds without a
    // sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool isOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    // Takes one folder per round. For "/usr/bin:/bin" the ends are 8 and 13, so the starts are 0,
    // 9 and then 14, which is past the size of 13 and stops the loop.
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        if (::access((rest.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Starts `argv` with its output and errors in `outputFile`; throws when it cannot be started.
pid_t spawn(const std::vector<std::string>& argv, const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open above, since it copies the descriptor that the open has just put in
    // place.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // The argument array has to end with a null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value, so errno is not consulted.
    const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

std::string contentsOf(const std::string& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A mounted folder is on another device than its parent. A failed stat counts as not mounted.
bool isMountPoint(const fs::path& folder) {
    struct stat inner{}, outer{};
    return ::stat(folder.c_str(), &inner) == 0 &&
           ::stat(folder.parent_path().c_str(), &outer) == 0 && inner.st_dev != outer.st_dev;
}

} // namespace

void requireFuse() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        throw Unavailable("/dev/fuse is missing or not usable by this user: no FUSE mounts here");
    if (!isOnPath("bindfs"))
        throw Unavailable("bindfs is not installed (Debian package bindfs)");
}

FuseMirror::FuseMirror(const fs::path& source, const fs::path& mountPoint,
                       const std::string& logFile)
    : mountPoint_(mountPoint) {
    fs::create_directories(mountPoint);
    // With -f bindfs stays in the foreground, so this id is the process that serves the mount, the
    // one to stop and to wait for.
    pid_ = spawn({"bindfs", "-f", source.string(), mountPoint.string()}, logFile);
    // Also ends when bindfs exits early, so a failed mount is reported without using up the whole
    // patience.
    const bool mounted = waitUntil([&] { return isMountPoint(mountPoint) || !isRunning(); });
    mounted_ = mounted && isMountPoint(mountPoint);
    if (!mounted_) {
        // The destructor will not run after the throw, so the child is ended here first.
        release();
        throw Unavailable("bindfs could not mount " + mountPoint.string() + ": " +
                          contentsOf(logFile));
    }
}

FuseMirror::~FuseMirror() {
    release();
}

void FuseMirror::hang() {
    ::kill(pid_, SIGSTOP);
    // Sending the signal does not wait for it to take effect. WUNTRACED makes waitpid return once
    // the process has stopped.
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);
}

// Continuing comes first, as a stopped bindfs can neither answer waiting accesses nor exit.
// Afterwards the id is -1 and the flag is false, so another call finds nothing to do.
void FuseMirror::release() {
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
    if (mounted_)
        unmount();
    mounted_ = false;
    // A bindfs that outlasts the patience is killed, then reaped so that no zombie remains.
    if (!waitUntil([&] { return !isRunning(); })) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// Reaps bindfs once it has ended, so its process id is never used after that.
bool FuseMirror::isRunning() {
    // With WNOHANG waitpid returns 0 while the child still runs, and its id once it has ended.
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
        pid_ = -1;
    return pid_ > 0;
}

// Also when bindfs has ended by itself: its mount would be left behind otherwise.
void FuseMirror::unmount() {
    // EINVAL (not a mount point) and ENOENT (no such folder) mean there is nothing to unmount.
    // Other errors, such as EPERM for an ordinary user, go on to the helpers.
    if (::umount2(mountPoint_.c_str(), MNT_DETACH) == 0 || errno == EINVAL || errno == ENOENT)
        return;
    // The first helper found is the one used; -z asks it for a lazy unmount too.
    for (const char* helper : {"fusermount3", "fusermount"}) {
        if (!isOnPath(helper))
            continue;
        const pid_t pid = spawn({helper, "-u", "-z", mountPoint_.string()}, "/dev/null");
        ::waitpid(pid, nullptr, 0);
        return;
    }
}

} // namespace velmora::testkit
