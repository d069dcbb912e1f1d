// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QSocketNotifier>
#include <QString>

#include "folder_watcher.h"

namespace velmora {

// One inotify watch on the folder itself, read when its descriptor becomes readable: no
// timer, no polling, and one watch whatever the number of notes. In-place writes show as
// IN_CLOSE_WRITE, saves through a temporary file as IN_MOVED_TO, and a full event queue as
// IN_Q_OVERFLOW, which asks for a rescan.
class InotifyWatcher : public FolderWatcher {
    Q_OBJECT

  public:
    // Throws std::runtime_error naming the folder and the cause (a missing folder, the
    // system's limit of watches or of inotify instances).
    explicit InotifyWatcher(const QString& folder);
    ~InotifyWatcher() override;

  private:
    void readEvents();
    void end();

    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr; // a child; disabled before the descriptor closes
};

} // namespace velmora
