// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QSocketNotifier>

#include <string>

#include "folder_watcher.h"

struct inotify_event;

namespace velmora {

// One inotify instance, read when its descriptor becomes readable: no timer, no polling. One
// watch on the notes folder whatever the number of notes: in-place writes show as
// IN_CLOSE_WRITE, saves through a temporary file as IN_MOVED_TO, and a full event queue as
// IN_Q_OVERFLOW, which asks for a rescan. Two more on the site folder and its pages folder see
// only what leaves them.
class InotifyWatcher : public FolderWatcher {
    Q_OBJECT

  public:
    // Throws std::runtime_error naming the folder and the cause: a missing folder, or, as
    // NoWatchLeft, the system's limit of watches or of inotify instances. A site folder or
    // pages folder that is not there is not watched.
    explicit InotifyWatcher(const std::string& folder, const std::string& siteFolder = {});
    ~InotifyWatcher() override;

  private:
    struct EventBatch;

    void watchSite(const std::string& siteFolder);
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
