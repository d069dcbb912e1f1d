// SPDX-License-Identifier: MIT
#include "folder_system.h"

#include <sys/mount.h>
#include <sys/param.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace velmora {
namespace {

// macOS and the BSDs name the file system in statfs; FSEvents, like inotify, sees only what
// passes through this kernel.
constexpr std::array<std::string_view, 8> remoteTypes = {"nfs",     "smbfs",   "afpfs",  "webdav",
                                                         "macfuse", "osxfuse", "fusefs", "cifs"};

} // namespace

FolderSystem folderSystemOf(const std::string& folder) {
    struct statfs system{};
    if (::statfs(folder.c_str(), &system) != 0)
        return {};
    FolderSystem found;
    found.type = system.f_fstypename;
    const std::string_view type = found.type;
    found.eventsMissChanges = std::ranges::any_of(
        remoteTypes, [&](std::string_view remote) { return type.starts_with(remote); });
    if (found.eventsMissChanges)
        found.attributeCache = std::chrono::seconds(type == "nfs" ? 60 : 1);
    return found;
}

} // namespace velmora
