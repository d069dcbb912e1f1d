// SPDX-License-Identifier: MIT
#include "rescan_watcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace velmora {
namespace {

// Sets up Qt's directory watches and turns each of their reports into a request for a look by the
// base class, which finds out what changed.
QString pathOf(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

RescanWatcher::RescanWatcher(const std::string& folder, const std::string& siteFolder)
    : LookingWatcher(folder, siteFolder, LookingPace{.whenAsked = true}) {
    const QString path = pathOf(folder);
    if (!QFileInfo(path).isDir() || !watcher_.addPath(path))
        throw std::runtime_error(folder + ": cannot watch the folder");
    const QString parent = QFileInfo(path).absoluteDir().absolutePath();
    // The root folder is its own parent and is already watched.
    if (parent != QFileInfo(path).absoluteFilePath())
        watcher_.addPath(parent);
    // These results are ignored: a site or pages folder that cannot be watched does not stop the
    // watcher.
    if (!siteFolder.empty()) {
        watcher_.addPath(pathOf(siteFolder));
        watcher_.addPath(pathOf(siteFolder + "/pages"));
    }
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { lookSoon(); });
    // Without this, changes in the parent would keep asking for looks.
    connect(this, &FolderWatcher::folderGone, this,
            [this] { watcher_.removePaths(watcher_.directories()); });
}

} // namespace velmora
