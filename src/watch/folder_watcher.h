// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace velmora {

// Tells which notes of one folder may have changed: the ".md" names directly in it (not in
// its subfolders), created, written, renamed or deleted. It reports names only; the reader
// of the folder decides what really changed. Signals arrive on the thread that created it.
class FolderWatcher : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    ~FolderWatcher() override;

    // Whether `name` (a bare file name) is one a notes folder's listing may hold.
    static bool isNoteName(const QString& name);

  signals:
    // Names of notes that may have changed, each once per emission. `entriesChanged` false
    // says they were only written in place: no note was made, renamed or removed.
    void namesChanged(const QStringList& names, bool entriesChanged);
    // Events were lost: any note may have changed.
    void rescanNeeded();
    // The folder was deleted or renamed; nothing more is reported.
    void folderGone();
};

// The watcher that suits this platform: inotify on Linux, Qt's file-system watcher with a
// rescan elsewhere. Throws std::runtime_error naming the folder and the cause when it cannot
// be watched.
std::unique_ptr<FolderWatcher> watchFolder(const QString& folder);

} // namespace velmora
