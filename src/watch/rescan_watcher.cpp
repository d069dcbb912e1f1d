// SPDX-License-Identifier: MIT
#include "rescan_watcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <optional>
#include <stdexcept>

#include "errors.h"
#include "file_io.h"
#include "folder_data.h"
#include "folder_entries.h"

namespace velmora {
namespace {

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

QString pathOf(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

// The parent is watched too: Linux's engine does not tell when a watched folder is renamed,
// while the parent's own entries change then on every platform.
RescanWatcher::RescanWatcher(const std::string& folder, const std::string& siteFolder)
    : folder_(folder), siteFolder_(siteFolder) {
    const QString path = pathOf(folder);
    if (!QFileInfo(path).isDir() || !watcher_.addPath(path))
        throw std::runtime_error(folder + ": cannot watch the folder");
    parent_ = QFileInfo(path).absoluteDir().absolutePath();
    if (parent_ != QFileInfo(path).absoluteFilePath())
        watcher_.addPath(parent_);
    notes_ = look();
    if (!siteFolder.empty()) {
        siteEntries_ = siteEntriesOf(siteFolder).value_or(Entries());
        pageEntries_ = siteEntriesOf(siteFolder + "/pages").value_or(Entries());
        if (watcher_.addPath(pathOf(siteFolder)))
            siteWatched_ = pathOf(siteFolder);
        if (watcher_.addPath(pathOf(siteFolder + "/pages")))
            pagesWatched_ = pathOf(siteFolder + "/pages");
    }
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        if (path == parent_)
            checkFolder();
        else if (path == siteWatched_ || path == pagesWatched_)
            checkSite();
        else
            rescan();
    });
}

// The listing's rule, by the same code that lists the folder for the site.
RescanWatcher::Snapshot RescanWatcher::look() const {
    Snapshot notes;
    try {
        for (const std::string& name : listMarkdownNames(folder_)) {
            if (const std::optional<Identity> identity = identify(folder_ + '/' + name))
                notes.insert(QByteArray::fromStdString(name), *identity);
        }
    } catch (const FileError&) {
        // A folder that cannot be listed now has no notes to compare; checkFolder says why.
    }
    return notes;
}

// Nothing for a note that went between the listing and this look: the next look reports it.
std::optional<RescanWatcher::Identity> RescanWatcher::identify(const std::string& path) {
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
#ifdef __APPLE__
    const timespec modified = status.st_mtimespec, changed = status.st_ctimespec;
#else
    const timespec modified = status.st_mtim, changed = status.st_ctim;
#endif
    return Identity{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                    nanoseconds(modified), nanoseconds(changed)};
}

// The names in a folder of the site, writers' temporary files aside; nothing when it is gone.
std::optional<RescanWatcher::Entries> RescanWatcher::siteEntriesOf(const std::string& folder) {
    Entries entries;
    try {
        forEachEntry(folder, [&](const dirent& entry) {
            const std::string_view name = entry.d_name;
            if (name != "." && name != ".." && !isTemporaryFileName(name))
                entries.insert(QByteArray(name.data(), qsizetype(name.size())));
        });
    } catch (const FileError&) {
        return std::nullopt;
    }
    return entries;
}

// Returns whether the folder is still there; says once when it is not.
bool RescanWatcher::checkFolder() {
    if (gone_)
        return false;
    if (QFileInfo(pathOf(folder_)).isDir())
        return true;
    gone_ = true;
    watcher_.removePaths(watcher_.directories());
    emit folderGone();
    return false;
}

// Any entry of the site or its pages folder that was there at the last look and is not now.
void RescanWatcher::checkSite() {
    if (gone_)
        return;
    const std::optional<Entries> site = siteEntriesOf(siteFolder_);
    const std::optional<Entries> pages = siteEntriesOf(siteFolder_ + "/pages");
    const bool removed =
        !site || !pages || !site->contains(siteEntries_) || !pages->contains(pageEntries_);
    siteEntries_ = site.value_or(Entries());
    pageEntries_ = pages.value_or(Entries());
    if (removed)
        emit siteRemoved();
}

// The site folder renamed shows only in the notes folder's own entries on Linux.
void RescanWatcher::rescan() {
    if (!checkFolder())
        return;
    if (!siteFolder_.empty())
        checkSite();
    const Snapshot now = look();
    QByteArrayList names;
    for (auto note = now.cbegin(); note != now.cend(); ++note) {
        const auto before = notes_.constFind(note.key());
        if (before == notes_.cend() || !(*before == note.value()))
            names.append(note.key());
    }
    for (auto note = notes_.cbegin(); note != notes_.cend(); ++note) {
        if (!now.contains(note.key()))
            names.append(note.key());
    }
    notes_ = now;
    if (!names.isEmpty())
        emit namesChanged(names, true); // a rescan cannot tell a write from a rename
}

} // namespace velmora
