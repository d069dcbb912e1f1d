// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct stat;

namespace velmora {

// What a notes folder and its site look like now, compared with the last look: the way to
// follow a folder where no event tells of a change (one written from another machine, or a
// system with no events to give). A save shows in a note's identity: a rename over gives a new
// inode, a write the size or the times. Plain C++ and blocking file calls: it runs on a thread
// that may wait on a slow mount.
class FolderLook {
  public:
    struct Changes {
        std::vector<std::string> names; // notes made, changed or gone, as the system names them
        bool siteRemoved = false;       // an entry of the site or its pages folder went
        bool folderGone = false;        // the notes folder is no longer the one first looked at
        bool any() const { return !names.empty() || siteRemoved || folderGone; }
    };

    // Takes the first look. `siteFolder`, inside `folder`, may be empty or missing.
    FolderLook(std::string folder, std::string siteFolder);

    // Looks again and tells what changed since the last look. After the folder has gone, it
    // tells nothing more.
    Changes lookAgain();

    std::size_t noteCount() const { return notes_.size(); }

  private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0; // nanoseconds
        std::int64_t changed = 0;  // nanoseconds
        bool operator==(const Identity&) const = default;
    };
    using Notes = std::unordered_map<std::string, Identity>;
    using Entries = std::unordered_set<std::string>;

    // A folder of the site: its own identity, which changes with its entries, and the entries
    // when they had to be read.
    struct SiteFolder {
        std::optional<Identity> identity;
        Entries entries;
    };

    static std::optional<Identity> identify(const std::string& path);
    static Identity identityOf(const struct stat& status);
    Notes lookAtNotes() const;
    static SiteFolder lookAtSite(const std::string& folder, const SiteFolder& last);
    bool folderStands() const;

    std::string folder_;
    std::string siteFolder_;
    std::optional<Identity> folderIdentity_;
    Notes notes_;
    SiteFolder site_;
    SiteFolder pages_;
    bool gone_ = false;
};

} // namespace velmora
