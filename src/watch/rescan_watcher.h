// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <string>

#include "folder_watcher.h"

namespace velmora {

// Qt's file-system watcher on the folder, which reports only that something in it changed;
// each report is answered by comparing the notes' identities (inode, size, modification and
// change times) with the previous look. Where Qt's engine sees in-place writes in a
// directory watch (FSEvents on macOS compares each entry's change time) this sees every
// save; Linux's inotify engine does not report in-place writes to a directory watch, so
// there InotifyWatcher serves. The site folder and its pages folder are watched the same way,
// for entries that leave them.
class RescanWatcher : public FolderWatcher {
    Q_OBJECT

  public:
    // Throws std::runtime_error naming the folder when it cannot be watched.
    explicit RescanWatcher(const std::string& folder, const std::string& siteFolder = {});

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
    using Snapshot = QHash<QByteArray, Identity>;
    using Entries = QSet<QByteArray>;

    static std::optional<Identity> identify(const std::string& path);
    static std::optional<Entries> siteEntriesOf(const std::string& folder);
    Snapshot look() const;
    bool checkFolder();
    void rescan();
    void checkSite();

    std::string folder_;
    std::string siteFolder_;
    QString parent_;
    QString siteWatched_;
    QString pagesWatched_;
    QFileSystemWatcher watcher_;
    Snapshot notes_;
    Entries siteEntries_;
    Entries pageEntries_;
    bool gone_ = false;
};

} // namespace velmora
