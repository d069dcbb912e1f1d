// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QSocketNotifier>

#include <string>

#include "folder_watcher.h"

struct inotify_event;

namespace velmora {

// The inotify instance and its watches on a notes folder, its site folder and pages folder,
// taken where waiting on the folder's file system does no harm.
class InotifyWatches : public EventWatches {
  public:
    // Throws std::runtime_error naming the folder and the cause: a missing folder, or, as
    // NoWatchLeft, the system's limit of watches or of inotify instances. A site folder or
    // pages folder that is not there is not watched.
    InotifyWatches(const std::string& folder, const std::string& siteFolder);
    // Closes the instance unless a watcher took it.
    ~InotifyWatches() override;
    InotifyWatches(const InotifyWatches&) = delete;
    InotifyWatches& operator=(const InotifyWatches&) = delete;

    std::unique_ptr<FolderWatcher> watcher() override;

  private:
    friend class InotifyWatcher;
    int descriptor_ = -1;
    int notesWatch_ = -1;
    int siteWatch_ = -1;  // -1 when there is no site to watch
    int pagesWatch_ = -1; // -1 when the site has no pages folder
    std::string siteFolder_;
};

// One inotify instance, read when its descriptor becomes readable: no timer, no polling. One
// watch on the notes folder whatever the number of notes: in-place writes show as
// IN_CLOSE_WRITE, saves through a temporary file as IN_MOVED_TO, and a full event queue as
// IN_Q_OVERFLOW, which asks for a rescan. Two more on the site folder and its pages folder see
// only what leaves them.
class InotifyWatcher : public FolderWatcher {
    Q_OBJECT

  public:
    // Takes the watches and reads them; throws as InotifyWatches does.
    explicit InotifyWatcher(const std::string& folder, const std::string& siteFolder = {});
    // Reads watches taken before; the caller's thread never waits on the folder.
    explicit InotifyWatcher(InotifyWatches& watches);
    ~InotifyWatcher() override;

  private:
    struct EventBatch;

    void readEvents();
    void addEvent(EventBatch& batch, const inotify_event& event) const;
    bool siteLooksRemoved() const;
    void end();

    int descriptor_ = -1;
    int notesWatch_ = -1;
    int siteWatch_ = -1;  // -1 when there is no site to watch
    int pagesWatch_ = -1; // -1 when the site has no pages folder
    std::string siteFolder_;
    QByteArray siteName_;                 // the site folder's name in the notes folder
    QSocketNotifier* notifier_ = nullptr; // a child; disabled before the descriptor closes
};

} // namespace velmora
