// SPDX-License-Identifier: MIT
#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QString>

#include <optional>

#include "folder_watcher.h"

namespace velmora {

// Qt's file-system watcher on the folder, which reports only that something in it changed;
// each report is answered by comparing the notes' identities (inode, size, modification and
// change times) with the previous look. Where Qt's engine sees in-place writes in a
// directory watch (FSEvents on macOS compares each entry's change time) this sees every
// save; Linux's inotify engine does not report in-place writes to a directory watch, so
// there InotifyWatcher serves.
class RescanWatcher : public FolderWatcher {
    Q_OBJECT

  public:
    // Throws std::runtime_error naming the folder when it cannot be watched.
    explicit RescanWatcher(const QString& folder);

  private:
    // What a save changes: a rename over gives a new inode, a write the size or the times.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;  // nanoseconds
        bool operator==(const Identity&) const = default;
    };
    using Snapshot = QHash<QString, Identity>;

    static std::optional<Identity> identify(const QString& path);
    Snapshot look() const;
    bool checkFolder();
    void rescan();

    QString folder_;
    QString parent_;
    QFileSystemWatcher watcher_;
    Snapshot notes_;
    bool gone_ = false;
};

} // namespace velmora
