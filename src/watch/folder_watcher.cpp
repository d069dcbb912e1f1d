// SPDX-License-Identifier: MIT
#include "folder_watcher.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "folder_system.h"
#include "following_watcher.h"
#include "looking_watcher.h"

namespace velmora {
namespace {

// The notes folder and the site folder, which may be a mount of its own.
FolderWatcher::Way wayFor(const std::string& folder, const std::string& siteFolder) {
    FolderWatcher::Way way;
    for (const std::string& path : {folder, siteFolder}) {
        if (path.empty())
            continue;
        const FolderSystem system = folderSystemOf(path);
        // The first path whose events miss changes settles the way, so a remote notes folder's
        // type and cache time win over those of the site.
        if (!system.eventsMissChanges || way.looking != FolderWatcher::Way::Looking::no)
            continue;
        way.looking = FolderWatcher::Way::Looking::remoteFileSystem;
        way.fileSystem = system.type;
        way.within = system.attributeCache;
    }
    return way;
}

// What the event watcher would have refused, looks refuse too.
void requireFolder(const std::string& folder) {
    struct stat status{};
    if (::stat(folder.c_str(), &status) != 0)
        throw std::runtime_error(folder + ": cannot watch the folder: " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        throw std::runtime_error(folder + ": cannot watch the folder: " + std::strerror(ENOTDIR));
}

} // namespace

FolderWatcher::~FolderWatcher() = default;
EventWatches::~EventWatches() = default;

WatchPlan planWatch(const std::string& folder, const std::string& siteFolder,
                    const EventOpener& events) {
    WatchPlan plan{folder, siteFolder, wayFor(folder, siteFolder), nullptr};
    try {
        plan.events = events(folder, siteFolder);
    } catch (const NoWatchLeft& error) {
        // Running out of watches says nothing of the folder itself, so a missing one must still
        // throw here rather than be looked at. Errors other than NoWatchLeft pass straight to the
        // caller.
        requireFolder(folder);
        // Replaces remoteFileSystem when both hold; fileSystem and within keep what wayFor found.
        plan.way.looking = FolderWatcher::Way::Looking::noEvents;
        plan.way.eventsError = error.what();
    }
    return plan;
}

std::unique_ptr<FolderWatcher> watchFolder(WatchPlan plan, LookingPace pace) {
    // Copies of a plan share their watches, and watcher() may be called once, so a plan serves for
    // one watcher.
    std::unique_ptr<FolderWatcher> events = plan.events ? plan.events->watcher() : nullptr;
    if (plan.way.looking == FolderWatcher::Way::Looking::no)
        return events;
    auto looking = std::make_unique<LookingWatcher>(plan.folder, plan.siteFolder, pace);
    // Here events may be null, when the system had no watch to give; FollowingWatcher then relays
    // the looks alone.
    return std::make_unique<FollowingWatcher>(std::move(events), std::move(looking), plan.way);
}

std::unique_ptr<FolderWatcher> watchFolder(const std::string& folder, const std::string& siteFolder,
                                           const EventOpener& events, LookingPace pace) {
    return watchFolder(planWatch(folder, siteFolder, events), pace);
}

} // namespace velmora
