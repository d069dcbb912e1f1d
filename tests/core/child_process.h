// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace velmora::testkit {

// Runs `body` in a forked child, so that process-wide changes (resource limits, signal
// dispositions, user, mount namespace) stay there. Returns what the child reported: the text
// `body` returned, "error: " and the message of what it threw, or "killed by signal N" and
// "exited with N" when it never reported.
std::string inChild(const std::function<std::string()>& body);

// A forked child that runs `body` while the parent goes on; wait() returns what inChild
// would. The child is waited for on destruction if wait() was not called.
class RunningChild {
  public:
    explicit RunningChild(const std::function<std::string()>& body);
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    std::string wait();

  private:
    int pid_ = -1;
    int channel_ = -1;
};

// In a child of a process running as root, becomes the unprivileged user "nobody" (uid and gid
// 65534) so that permission bits hold again; elsewhere does nothing. Throws when it cannot.
void dropRootPrivileges();

// The user dropRootPrivileges becomes; the files a child must write are handed to it first.
inline constexpr unsigned unprivilegedId = 65534;

// Gives `folder` and everything in it to the unprivileged user when running as root.
void handOverForUnprivilegedChild(const std::string& folder);

// Makes this child a mount namespace of its own and mounts a tmpfs of `bytes` at `folder`,
// invisible to every other process. Returns an empty string on success, else why it cannot.
std::string mountPrivateTmpfs(const std::string& folder, std::size_t bytes);

// Fills the file system holding `folder` with a file of its own, "filler", then frees `room`
// bytes of it: the disk a writer then meets is full but for that room.
void fillLeaving(const std::string& folder, off_t room);

} // namespace velmora::testkit
