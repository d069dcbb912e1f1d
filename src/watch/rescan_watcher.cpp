// SPDX-License-Identifier: MIT
#include "rescan_watcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <optional>
#include <stdexcept>

namespace velmora {
namespace {

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

// The parent is watched too: Linux's engine does not tell when a watched folder is renamed,
// while the parent's own entries change then on every platform.
RescanWatcher::RescanWatcher(const QString& folder) : folder_(folder) {
    if (!QFileInfo(folder).isDir() || !watcher_.addPath(folder))
        throw std::runtime_error(folder.toStdString() + ": cannot watch the folder");
    parent_ = QFileInfo(folder).absoluteDir().absolutePath();
    if (parent_ != QFileInfo(folder).absoluteFilePath())
        watcher_.addPath(parent_);
    notes_ = look();
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        if (path == parent_)
            checkFolder();
        else
            rescan();
    });
}

// The listing's rule: files directly in the folder (links followed), named "*.md".
RescanWatcher::Snapshot RescanWatcher::look() const {
    Snapshot notes;
    const QStringList names = QDir(folder_).entryList(
        {QStringLiteral("*.md")}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        if (!isNoteName(name)) // the name filter ignores case
            continue;
        if (const std::optional<Identity> identity = identify(folder_ + u'/' + name))
            notes.insert(name, *identity);
    }
    return notes;
}

// Nothing for a note that went between the listing and this look: the next look reports it.
std::optional<RescanWatcher::Identity> RescanWatcher::identify(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
#ifdef __APPLE__
    const timespec modified = status.st_mtimespec, changed = status.st_ctimespec;
#else
    const timespec modified = status.st_mtim, changed = status.st_ctim;
#endif
    return Identity{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                    nanoseconds(modified), nanoseconds(changed)};
}

// Returns whether the folder is still there; says once when it is not.
bool RescanWatcher::checkFolder() {
    if (gone_)
        return false;
    if (QFileInfo(folder_).isDir())
        return true;
    gone_ = true;
    watcher_.removePaths(watcher_.directories());
    emit folderGone();
    return false;
}

void RescanWatcher::rescan() {
    if (!checkFolder())
        return;
    const Snapshot now = look();
    QStringList names;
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
