// SPDX-License-Identifier: MIT
#include "folder_watcher.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "folder_system.h"
#include "following_watcher.h"
#include "looking_watcher.h"

#ifdef Q_OS_LINUX
#include "inotify_watcher.h"
#else
#include "rescan_watcher.h"
#endif

namespace velmora {
namespace {

// The notes folder and the site folder, which may be a mount of its own.
FolderWatcher::Way wayFor(const std::string& folder, const std::string& siteFolder) {
    FolderWatcher::Way way;
    for (const std::string& path : {folder, siteFolder}) {
        if (path.empty())
            continue;
        const FolderSystem system = folderSystemOf(path);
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

std::unique_ptr<FolderWatcher> watchEvents(const std::string& folder,
                                           const std::string& siteFolder) {
#ifdef Q_OS_LINUX
    return std::make_unique<InotifyWatcher>(folder, siteFolder);
#else
    return std::make_unique<RescanWatcher>(folder, siteFolder);
#endif
}

std::unique_ptr<FolderWatcher> watchFolder(const std::string& folder, const std::string& siteFolder,
                                           const EventWatcherMaker& events, LookingPace pace) {
    FolderWatcher::Way way = wayFor(folder, siteFolder);
    std::unique_ptr<FolderWatcher> eventWatcher;
    try {
        eventWatcher = events(folder, siteFolder);
    } catch (const NoWatchLeft& error) {
        requireFolder(folder);
        way.looking = FolderWatcher::Way::Looking::noEvents;
        way.eventsError = error.what();
    }
    if (way.looking == FolderWatcher::Way::Looking::no)
        return eventWatcher;
    auto looking = std::make_unique<LookingWatcher>(folder, siteFolder, pace);
    return std::make_unique<FollowingWatcher>(std::move(eventWatcher), std::move(looking), way);
}

} // namespace velmora
