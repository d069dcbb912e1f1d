// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>

#include <memory>
#include <string>

namespace velmora {

// Tells which notes of one folder may have changed: the ".md" names directly in it (not in
// its subfolders), created, written, renamed or deleted. It reports names only; the reader
// of the folder decides what really changed. Names are the bytes the system gives, whatever
// their encoding, so a reader finds the very file reported. It also watches the site inside
// the folder, when given, for what would stop a writer of it: its removal. Signals arrive on
// the thread that created it.
class FolderWatcher : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    ~FolderWatcher() override;

  signals:
    // Names of notes that may have changed, each once per emission. `entriesChanged` false
    // says they were only written in place: no note was made, renamed or removed.
    void namesChanged(const QByteArrayList& names, bool entriesChanged);
    // Events were lost: any note may have changed.
    void rescanNeeded();
    // Part of the site went: the site folder, its pages folder, the index or a page was deleted
    // or moved away (writers' temporary files aside). Said again for every later report that
    // holds such a removal, so its listener can tell when a removal has run its course.
    void siteRemoved();
    // The notes folder was deleted or renamed; nothing more is reported.
    void folderGone();
};

// The watcher that suits this platform: inotify on Linux, Qt's file-system watcher with a
// rescan elsewhere. `siteFolder`, inside `folder`, is watched for its removal when it is there.
// Throws std::runtime_error naming the folder and the cause when the notes folder cannot be
// watched.
std::unique_ptr<FolderWatcher> watchFolder(const std::string& folder,
                                           const std::string& siteFolder = {});

} // namespace velmora
