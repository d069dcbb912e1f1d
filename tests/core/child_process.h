#pragma once

#include <functional>
#include <string>

namespace velmora::testkit {

// Runs `body` in a forked child, so that process-wide changes (resource limits, signal
// dispositions, user, mount namespace) stay there. Returns what the child reported: the text
// `body` returned, "error: " and the message of what it threw, or "killed by signal N" and
// "exited with N" when it never reported.
std::string inChild(const std::function<std::string()>& body);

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

} // namespace velmora::testkit
