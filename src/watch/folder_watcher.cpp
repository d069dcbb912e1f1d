// SPDX-License-Identifier: MIT
#include "folder_watcher.h"

#ifdef Q_OS_LINUX
#include "inotify_watcher.h"
#else
#include "rescan_watcher.h"
#endif

namespace velmora {

FolderWatcher::~FolderWatcher() = default;

bool FolderWatcher::isNoteName(const QString& name) {
    return name.endsWith(QStringLiteral(".md"), Qt::CaseSensitive);
}

std::unique_ptr<FolderWatcher> watchFolder(const QString& folder) {
#ifdef Q_OS_LINUX
    return std::make_unique<InotifyWatcher>(folder);
#else
    return std::make_unique<RescanWatcher>(folder);
#endif
}

} // namespace velmora
