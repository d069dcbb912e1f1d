// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayList>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "change_batcher.h"
#include "file_io.h"
#include "folder_return.h"
#include "folder_watcher.h"
#include "live_site.h"
#include "paced_looks.h"
#include "slug_census.h"

namespace velmora {

// Keeps a served site following its notes while the preview runs. It watches the notes
// folder the site was generated from (the site folder's parent) and the site itself, batches
// what the watcher reports, and brings the site up to date with LiveSite off the window's
// thread, one update at a time; the paths each update rewrote go to `announce`, for the
// browsers showing them. A note that fails is told once through messageRequested.
//
// Once any part of the site is removed (the site folder, its pages folder, the index or a page)
// it stops following at once, so the removal finds no new entry in its way, and once the
// removal has come to rest it tells what is left to serve. The same when the notes folder goes.
// A notes folder or site folder that stands at its path again (moved back, restored) is
// followed again after a look at every note.
//
// Where the system's events miss changes (a network or FUSE mount written from elsewhere, or no
// watch left to give), it also looks at the folder on a timer, and says so once.
class LivePreview : public QObject {
    Q_OBJECT

  public:
    // Called on a worker thread with the site paths an update rewrote, every file in place.
    using Announce = std::function<void(std::vector<std::string> sitePaths)>;

    // `removalRest` is how long a removal must have been quiet before what is left is told;
    // `giveWay`, how long the warm-up stands aside after a save is reported, long enough for
    // the save's tab to reload.
    explicit LivePreview(Announce announce = {}, QObject* parent = nullptr,
                         std::chrono::milliseconds removalRest = std::chrono::milliseconds(300),
                         std::chrono::milliseconds giveWay = std::chrono::milliseconds(500));
    // Ends a wait for another writer of the site at once, lets an update in progress finish.
    ~LivePreview() override;

    // Makes the watcher of a notes folder and its site on this object's thread, in place of the
    // one planned off it (for tests).
    using WatcherMaker = std::function<std::unique_ptr<FolderWatcher>(
        const std::string& notesFolder, const std::string& siteFolder)>;
    void setWatcherMaker(WatcherMaker maker) { makeWatcher_ = std::move(maker); }
    // How long a folder gone from its path waits between looks for its return.
    void setReturnPause(std::chrono::milliseconds pause) { returnPause_ = pause; }

    // Watches the notes of `siteFolder` and the site, and brings the site up to date with
    // them. Returns at once: the folder's file system is asked off this thread, and a folder that
    // cannot be watched is told through messageRequested.
    void start(const std::string& siteFolder);
    // Stops watching; an update in progress finishes, and nothing more is regenerated.
    void stop();
    // Whether the site follows its notes now.
    bool isWatching() const { return site_ != nullptr; }
    // Whether the notes are still being read for the live state: saves meanwhile reach their
    // pages, and the index waits for the end.
    bool isWarmingUp() const { return warming_; }
    // The warm-up has ended, and what it found waits for the update that takes it over: the
    // next, once the one in progress has ended.
    bool isWarmUpWaiting() const { return warmState_ != nullptr; }
    // Told on the warm-up's thread after each note it has looked at, with the warm-up's stop
    // token: whoever holds the warm-up there lets go once it is told to stop.
    using WarmUpWatch =
        std::function<void(std::size_t done, std::size_t total, std::stop_token stop)>;
    void setWarmUpProgress(WarmUpWatch progress) { warmUpProgress_ = std::move(progress); }

    // Generate Site wrote `siteFolder`, or failed writing it. When that is the folder the preview
    // serves (the same folder however its path is written), the site is brought up to date with
    // the notes at once, as they stand, and followed again if a removal had ended that. Returns
    // whether it was that folder. Throws as start does.
    bool siteGenerated(const std::string& siteFolder);

  signals:
    // A note failed, the site could not be written, or part of the site or the notes folder
    // went: once each time.
    void messageRequested(const QString& text);
    // How the notes are followed when events alone would miss changes, and a folder followed
    // again: once each.
    void noticeRequested(const QString& text);
    // An update ended, having rewritten these site paths (none when it failed).
    void updateFinished(const QStringList& writtenPaths);

  private:
    struct Outcome {
        LiveUpdate update;
        std::string error;
        bool stopped = false; // it stopped before writing: the site is being removed
        QString missing;      // after an error: what the server can no longer answer
    };

    struct WarmOutcome {
        std::shared_ptr<WarmState> state;
        std::string error;
    };

    // start for the same site again: how it is followed is not told again. `returned` names a
    // folder that came back, to be told once it is followed again.
    void restart(const std::string& siteFolder, const QString& returned = {});
    struct Preparation;
    // How long start waits for the folder's file system before it goes on without it.
    static constexpr std::chrono::milliseconds preparationWait{100};
    static void prepare(Preparation& preparation, const std::string& notes, const std::string& site,
                        bool plan);
    void prepared(Preparation& preparation, unsigned made, const QString& returned);
    void follow();
    void watcherFollows();
    QString wayText() const;
    void startWarmUp();
    void finishWarmUp(const WarmOutcome& outcome, unsigned session);
    std::function<LiveUpdate(const LiveSite::PagesReady&)> updateFor(ChangeBatcher::Batch& batch);
    void stopFollowing();
    void dropWatcher();
    void runBatch();
    void finishUpdate(const Outcome& outcome, const ChangeBatcher::Batch& batch, unsigned session);
    void report(const Outcome& outcome, const ChangeBatcher::Batch& batch);
    void forgetMended(const ChangeBatcher::Batch& batch, const std::vector<NoteFailure>& failures);
    void tellNewFailures(const std::vector<NoteFailure>& failures);
    static QString failureText(const std::vector<NoteFailure>& failures);
    void siteRemoved();
    // What is left of the site after a removal, found off the window's thread.
    struct Left {
        QString missing; // missingTextOf
        bool siteAway;   // the site folder is gone and the notes folder stands
    };
    void tellWhatIsLeft();
    void sayWhatIsLeft(const Left& left);
    void folderGone();
    void awaitReturn(const std::string& folder, std::vector<std::string> entries);
    void dropReturn();
    void folderReturned(const std::string& folder);
    static QString missingTextOf(const std::string& notesFolder, const std::string& siteFolder,
                                 const std::optional<FileIdentity>& notesIdentity);

    Announce announce_;
    ChangeBatcher batcher_;
    WatcherMaker makeWatcher_;
    FolderWatcher* watcher_ = nullptr; // a child, while watching
    FolderReturn* return_ = nullptr;   // a child, while a folder gone is awaited
    std::chrono::milliseconds returnPause_{500};
    std::shared_ptr<LiveSite> site_; // while following
    std::stop_source stop_;
    QFuture<void> running_;
    std::jthread warmUp_; // a thread of its own, which runs behind every other
    WarmUpWatch warmUpProgress_;
    bool warming_ = false;                 // the warm-up of this session has not been taken over
    std::shared_ptr<WarmState> warmState_; // its outcome, waiting for the update in progress
    bool everythingAfterWarmUp_ = false;   // reports were lost during it
    std::shared_ptr<SlugCensus> census_;   // its listing, for the saves meanwhile
    WarmUpPause pause_;                    // outlives the warm-up's thread, joined before this goes
    std::chrono::milliseconds giveWay_;
    unsigned session_ = 0;   // tells updates of an earlier start from the current one's
    std::string siteFolder_; // the site served, until stop
    std::string notesFolder_;
    std::optional<FileIdentity> notesIdentity_;
    QTimer removalRest_;
    QString toldRemoval_;
    // What was told and not mended since: each failing note's message by its file name, and
    // the site's own failure. A failure is told once, however often its note is saved.
    std::map<std::string, std::string> failing_;
    std::string siteFailure_;
    unsigned watchersAsked_ = 0; // tells the watcher asked for last from earlier ones
    QString wayTold_;            // how the site is followed, as told since Preview
    Mailbox mailbox_{this};      // for what the threads that wait on the folder find
};

} // namespace velmora
