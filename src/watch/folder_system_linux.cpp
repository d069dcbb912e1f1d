// SPDX-License-Identifier: MIT
#include "folder_system.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace velmora {
namespace {

using std::chrono::seconds;

// Where only what passes through this kernel raises inotify events. FUSE covers sshfs, rclone,
// GVfs, bindfs and virtiofs; the rest are network or cluster file systems and shared folders.
constexpr std::array remoteMagics = {
    0x65735546L, // FUSE
    0x6969L,     // NFS
    0xFE534D42L, // SMB2 and SMB3
    0xFF534D42L, // CIFS
    0x517BL,     // SMB
    0x01021997L, // 9P (WSL's Windows drives, QEMU shares)
    0x00C36400L, // Ceph
    0x6B414653L, // AFS
    0x5346414FL, // OpenAFS
    0x73757245L, // Coda
    0x564CL,     // NCP
    0x0BD00BD0L, // Lustre
    0x01161970L, // GFS2
    0x7461636FL, // OCFS2
    0x13661366L, // OrangeFS
    0x786F4256L, // VirtualBox shared folders
};

// One line of /proc/self/mountinfo: "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3
// /dev/root rw,errors=continue"; the fields after " - " are the type, the source and the
// file system's own options.
struct Mount {
    std::string type;
    std::string options;
};

std::optional<Mount> mountOf(dev_t device) {
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        const std::size_t separator = line.find(" - ");
        if (numbers != wanted || separator == std::string::npos)
            continue;
        std::istringstream tail(line.substr(separator + 3));
        Mount mount;
        std::string source;
        tail >> mount.type >> source >> mount.options;
        return mount;
    }
    return std::nullopt;
}

std::optional<long> optionValue(std::string_view options, std::string_view name) {
    for (std::size_t at = 0; at <= options.size();) {
        const std::size_t end = std::min(options.find(',', at), options.size());
        const std::string_view option = options.substr(at, end - at);
        if (option.starts_with(name) && option.size() > name.size() && option[name.size()] == '=') {
            long value = 0;
            const std::string_view text = option.substr(name.size() + 1);
            if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc())
                return value;
        }
        at = end + 1;
    }
    return std::nullopt;
}

bool hasOption(std::string_view options, std::string_view name) {
    return ("," + std::string(options) + ",").find("," + std::string(name) + ",") !=
           std::string::npos;
}

// NFS keeps attributes up to acregmax for files and acdirmax for folders (60 s each unless set,
// actimeo sets both, noac none); CIFS for actimeo (1 s by default); FUSE for the time its
// server gives, 1 s unless it says otherwise. A FUSE server's own cache (sshfs keeps listings
// 20 s) is its own, and cannot be read from here.
seconds attributeCacheOf(const Mount& mount) {
    const std::string_view options = mount.options;
    if (mount.type.starts_with("nfs")) {
        if (hasOption(options, "noac"))
            return seconds(0);
        if (const auto both = optionValue(options, "actimeo"))
            return seconds(*both);
        return seconds(std::max(optionValue(options, "acregmax").value_or(60),
                                optionValue(options, "acdirmax").value_or(60)));
    }
    if (mount.type == "cifs" || mount.type.starts_with("smb"))
        return seconds(optionValue(options, "actimeo").value_or(1));
    if (mount.type == "9p")
        return seconds(0);
    return seconds(1);
}

} // namespace

FolderSystem folderSystemOf(const std::string& folder) {
    struct statfs system{};
    struct stat status{};
    if (::statfs(folder.c_str(), &system) != 0 || ::stat(folder.c_str(), &status) != 0)
        return {};
    FolderSystem found;
    const std::optional<Mount> mount = mountOf(status.st_dev);
    if (mount)
        found.type = mount->type;
    found.eventsMissChanges =
        std::ranges::find(remoteMagics, long(system.f_type)) != remoteMagics.end();
    if (found.eventsMissChanges)
        found.attributeCache = mount ? attributeCacheOf(*mount) : seconds(1);
    return found;
}

} // namespace velmora
