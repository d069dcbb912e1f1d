// SPDX-License-Identifier: MIT
#include "folder_look.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "errors.h"
#include "file_descriptor.h"
#include "file_io.h"
#include "folder_entries.h"
#include "note_names.h"

namespace velmora {
namespace {

std::int64_t nanoseconds(const timespec& time) {
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FolderLook::FolderLook(std::string folder, std::string siteFolder)
    : folder_(std::move(folder)), siteFolder_(std::move(siteFolder)) {
    folderIdentity_ = identify(folder_);
    notes_ = lookAtNotes();
    if (!siteFolder_.empty()) {
        site_ = lookAtSite(siteFolder_, {});
        pages_ = lookAtSite(siteFolder_ + "/pages", {});
    }
}

// Links are followed, as the listing follows them: a note is what its reader would read.
std::optional<FolderLook::Identity> FolderLook::identify(const std::string& path) {
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

FolderLook::Identity FolderLook::identityOf(const struct stat& status) {
#ifdef __APPLE__
    const timespec modified = status.st_mtimespec, changed = status.st_ctimespec;
#else
    const timespec modified = status.st_mtim, changed = status.st_ctim;
#endif
    return Identity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino),
                    std::int64_t(status.st_size), nanoseconds(modified), nanoseconds(changed)};
}

// The listing's rule (a ".md" name that is a regular file once links are followed) in the one
// look at each entry that its identity needs anyway. A note that went between the listing and
// its look is left out: the next look reports it.
FolderLook::Notes FolderLook::lookAtNotes() const {
    Notes notes;
    notes.reserve(notes_.size());
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return notes; // folderStands says why
    const FileDescriptor closer(folder);
    try {
        forEachEntryIn(folder, folder_, [&](const dirent& entry) {
            struct stat status{};
            if (!isNoteName(entry.d_name) || ::fstatat(folder, entry.d_name, &status, 0) != 0 ||
                !S_ISREG(status.st_mode))
                return;
            notes.emplace(entry.d_name, identityOf(status));
        });
    } catch (const FileError&) {
        // A folder that cannot be read has no notes to compare.
    }
    return notes;
}

// The entries are read again only when the folder's own times say they changed: at ten
// thousand pages that is most of a look's cost.
FolderLook::SiteFolder FolderLook::lookAtSite(const std::string& folder, const SiteFolder& last) {
    SiteFolder now{identify(folder), {}};
    if (!now.identity)
        return now;
    if (last.identity && *last.identity == *now.identity)
        return last;
    try {
        forEachEntry(folder, [&](const dirent& entry) {
            const std::string_view name = entry.d_name;
            if (name != "." && name != ".." && !isTemporaryFileName(name))
                now.entries.emplace(name);
        });
    } catch (const FileError&) {
        now.identity.reset();
        return now;
    }
    // A listing may miss a name that a rename replaces meanwhile, as a writer of the site does
    // with every page: a name missing from it is only gone when it is gone from its path too.
    for (const std::string& name : last.entries) {
        struct stat status{};
        if (!now.entries.contains(name) && ::lstat((folder + '/' + name).c_str(), &status) == 0)
            now.entries.insert(name);
    }
    return now;
}

bool FolderLook::folderStands() const {
    const std::optional<Identity> now = identify(folder_);
    return now && folderIdentity_ && now->device == folderIdentity_->device &&
           now->inode == folderIdentity_->inode;
}

FolderLook::Changes FolderLook::lookAgain() {
    Changes changes;
    if (gone_)
        return changes;
    if (!folderStands()) {
        gone_ = true;
        changes.folderGone = true;
        return changes;
    }
    if (!siteFolder_.empty()) {
        const auto lost = [](const SiteFolder& before, const SiteFolder& now) {
            return before.identity &&
                   (!now.identity || !std::ranges::all_of(before.entries, [&](const auto& name) {
                       return now.entries.contains(name);
                   }));
        };
        SiteFolder site = lookAtSite(siteFolder_, site_);
        SiteFolder pages = lookAtSite(siteFolder_ + "/pages", pages_);
        changes.siteRemoved = lost(site_, site) || lost(pages_, pages);
        site_ = std::move(site);
        pages_ = std::move(pages);
    }
    Notes now = lookAtNotes();
    for (const auto& [name, identity] : now) {
        const auto before = notes_.find(name);
        if (before == notes_.end() || !(before->second == identity))
            changes.names.push_back(name);
    }
    for (const auto& [name, identity] : notes_) {
        if (!now.contains(name))
            changes.names.push_back(name);
    }
    notes_ = std::move(now);
    return changes;
}

} // namespace velmora
