// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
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
    // How changes reach the watcher, when not by the system's events alone.
    struct Way {
        // Events tell of every change at once; otherwise why the folder is looked at too.
        enum class Looking { no, remoteFileSystem, noEvents };
        Looking looking = Looking::no;
        std::string fileSystem;         // the file system's type, as the system names it
        std::string eventsError;        // why no events could be had
        std::chrono::seconds within{0}; // a change shows within this, the mount's caching too
    };

    using QObject::QObject;
    ~FolderWatcher() override;

    // Whether every change from now on is reported. A watcher that looks at the folder follows
    // once its first look has ended; until then a change may be taken for how it stood.
    virtual bool isFollowing() const { return true; }
    virtual Way way() const { return {}; }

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
    // isFollowing has become true.
    void followingBegan();
};

// The system has no watch left to give: its limit of watches or of instances is reached, by
// this user's other programs as often as not.
class NoWatchLeft : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How often a folder is looked at where events miss changes.
struct LookingPace {
    // Never a shorter pause between looks.
    std::chrono::milliseconds least{1'000};
    // The pause is at least this many times the processor time of the look before it, so that
    // looking takes at most about one part in `costShare` of a core whatever the number of
    // notes; waiting on the network costs no processor time, and no pause.
    int costShare = 100;
    // Look only when asked, as when an event says something changed.
    bool whenAsked = false;
};

// The system's watches on a folder, taken off the window's thread (taking them waits while the
// folder's file system answers); the watcher that reads them is made on its own thread.
class EventWatches {
  public:
    virtual ~EventWatches();
    // Once: the watcher that reads these watches from now on.
    virtual std::unique_ptr<FolderWatcher> watcher() = 0;
};

// Takes the platform's watches (inotify on Linux, Qt's file-system watcher with a look at each
// report elsewhere). Throws NoWatchLeft when the system has none to give, std::runtime_error
// naming the folder for a folder that cannot be watched.
using EventOpener = std::function<std::unique_ptr<EventWatches>(const std::string& folder,
                                                                const std::string& siteFolder)>;
std::unique_ptr<EventWatches> openEventWatches(const std::string& folder,
                                               const std::string& siteFolder);

// What following a folder takes, found by calls that wait while its file system answers: how
// to follow it, and the events' watches. Made on any thread; watchFolder makes the watcher of
// it on the thread the watcher will live on, without a call that waits.
struct WatchPlan {
    std::string folder;
    std::string siteFolder;
    FolderWatcher::Way way;
    std::shared_ptr<EventWatches> events; // none when the system had none to give
};

// Events alone on a local file system; events and looks on a timer where events miss changes
// made elsewhere (network and FUSE mounts); looks alone where the system has no watch left to
// give. `siteFolder`, inside `folder`, is watched for its removal when it is there. Throws
// std::runtime_error naming the folder and the cause when the notes folder cannot be followed at
// all (it is missing, or no folder).
WatchPlan planWatch(const std::string& folder, const std::string& siteFolder = {},
                    const EventOpener& events = openEventWatches);
std::unique_ptr<FolderWatcher> watchFolder(WatchPlan plan, LookingPace pace = {});

// Both at once, on the caller's thread.
std::unique_ptr<FolderWatcher> watchFolder(const std::string& folder,
                                           const std::string& siteFolder = {},
                                           const EventOpener& events = openEventWatches,
                                           LookingPace pace = {});

} // namespace velmora
