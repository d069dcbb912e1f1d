// SPDX-License-Identifier: MIT
#pragma once

#include <QFileSystemWatcher>

#include <string>

#include "looking_watcher.h"

namespace velmora {

// Qt's file-system watcher on the folder, which reports only that something in it changed;
// each report asks for a look that compares the notes' identities with the previous look, off
// the caller's thread. Where Qt's engine sees in-place writes in a directory watch (FSEvents on
// macOS compares each entry's change time) this sees every save; Linux's inotify engine does
// not report in-place writes to a directory watch, so there InotifyWatcher serves. The site
// folder and its pages folder are watched the same way, and the parent for the folder's
// rename, which Linux's engine does not report on the folder itself.
class RescanWatcher : public LookingWatcher {
    Q_OBJECT

  public:
    // Throws std::runtime_error naming the folder when it cannot be watched.
    explicit RescanWatcher(const std::string& folder, const std::string& siteFolder = {});

  private:
    QFileSystemWatcher watcher_;
};

} // namespace velmora
