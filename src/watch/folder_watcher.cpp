// SPDX-License-Identifier: MIT
#include "folder_watcher.h"

#ifdef Q_OS_LINUX
#include "inotify_watcher.h"
#else
#include "rescan_watcher.h"
#endif

namespace velmora {

FolderWatcher::~FolderWatcher() = default;

std::unique_ptr<FolderWatcher> watchFolder(const std::string& folder,
                                           const std::string& siteFolder) {
#ifdef Q_OS_LINUX
    return std::make_unique<InotifyWatcher>(folder, siteFolder);
#else
    return std::make_unique<RescanWatcher>(folder, siteFolder);
#endif
}

} // namespace velmora
