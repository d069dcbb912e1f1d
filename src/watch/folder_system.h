// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>

namespace velmora {

// The file system a folder lies on, as far as following it goes.
struct FolderSystem {
    std::string type; // as the system names it: "ext4", "nfs4", "fuse.sshfs"
    // Changes made elsewhere (another machine, the far side of a FUSE mount, the host of a
    // virtual machine) raise no event here: only changes made through this kernel do.
    bool eventsMissChanges = false;
    // How long the mount may show attributes it cached before it asks again.
    std::chrono::seconds attributeCache{0};
};

// Unknown file systems count as local. Never throws; a folder that cannot be asked counts as
// local too, and its watcher says why it cannot watch it.
FolderSystem folderSystemOf(const std::string& folder);

} // namespace velmora
