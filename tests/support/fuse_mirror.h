// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>

// A folder on a FUSE mount, made real with bindfs: for what only happens where the file system
// is another process (changes made on its far side, a mount that stops answering).
namespace velmora::testkit {

// What keeps a test from running here; it is skipped with this as the reason.
struct Unavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws Unavailable unless this machine can mount with bindfs: /dev/fuse usable, bindfs
// installed.
void requireFuse();

// `source` mirrored at `mountPoint` by a bindfs process of this test's own. A change made in
// `source` is what another machine's change is to the mount: the kernel raises no event for it
// there.
class FuseMirror {
  public:
    // Throws Unavailable with bindfs's own words when it cannot mount.
    FuseMirror(const std::filesystem::path& source, const std::filesystem::path& mountPoint,
               const std::string& logFile);
    ~FuseMirror();
    FuseMirror(const FuseMirror&) = delete;
    FuseMirror& operator=(const FuseMirror&) = delete;

    // From here on every access that reaches the file system waits.
    void hang();

    // Lets the waiting accesses finish, then unmounts (lazily, as an open file may still be in
    // use) and waits for bindfs to end. Safe to call again.
    void release();

  private:
    bool isRunning();
    void unmount();

    std::filesystem::path mountPoint_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

} // namespace velmora::testkit
