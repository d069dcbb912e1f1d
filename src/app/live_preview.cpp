// SPDX-License-Identifier: MIT
#include "live_preview.h"

#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <utility>

#include "path_segments.h"
#include "worker_pool.h"

namespace velmora {
namespace {

// Names pass as the bytes the watcher read, so the note found is the one reported.
std::vector<std::string> toStrings(const QByteArrayList& names) {
    std::vector<std::string> strings;
    strings.reserve(static_cast<std::size_t>(names.size()));
    for (const QByteArray& name : names)
        strings.push_back(name.toStdString());
    return strings;
}

QStringList toQStrings(const std::vector<std::string>& strings) {
    QStringList list;
    for (const std::string& text : strings)
        list.append(QString::fromStdString(text));
    return list;
}

std::string nameOf(const NoteFailure& failure) {
    return std::string(fileNameOf(failure.file));
}

// What the server would answer for the path: anything but a folder is served.
bool isServable(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Lets go of a child that may be the sender of the signal that got here: it goes once that
// signal has been handled, and says nothing more meanwhile.
template <typename Child> void dropChild(Child*& child) {
    if (!child)
        return;
    child->disconnect();
    child->deleteLater();
    child = nullptr;
}

} // namespace

LivePreview::LivePreview(Announce announce, QObject* parent, std::chrono::milliseconds removalRest,
                         std::chrono::milliseconds giveWay)
    : QObject(parent), announce_(std::move(announce)), giveWay_(giveWay) {
    connect(&batcher_, &ChangeBatcher::batchReady, this, &LivePreview::runBatch);
    removalRest_.setSingleShot(true);
    removalRest_.setInterval(removalRest);
    connect(&removalRest_, &QTimer::timeout, this, &LivePreview::tellWhatIsLeft);
}

LivePreview::~LivePreview() {
    mailbox_.close();
    stop_.request_stop();
    running_.waitForFinished();
    if (warmUp_.joinable())
        warmUp_.join(); // before this object is taken apart: it hands its outcome to this
}

// What the thread that asks the folder's file system finds, for whichever takes it first: start,
// which waits a moment for it, or the call it posts once start has gone on without it.
struct LivePreview::Preparation {
    std::mutex mutex;
    std::condition_variable done;
    bool found = false;
    bool taken = false;
    std::shared_ptr<WatchPlan> plan = std::make_shared<WatchPlan>();
    std::optional<FileIdentity> identity;
    std::string error;

    // Whether this caller is the one to take it.
    bool take() {
        const std::lock_guard lock(mutex);
        return found && !std::exchange(taken, true);
    }
};

// The folder's file system is asked what it is, and its watches are taken, on a thread of their
// own: a folder on a mount that has stopped answering keeps only that thread waiting. A folder
// that answers at once (every local one) is followed before start returns, so that nothing
// done to it from then on goes unseen; otherwise following begins once it answers.
void LivePreview::start(const std::string& siteFolder) {
    wayTold_.clear();
    restart(siteFolder);
}

void LivePreview::restart(const std::string& folder, const QString& returned) {
    const std::string siteFolder = folder; // `folder` may be siteFolder_, which stop clears
    stop();
    siteFolder_ = siteFolder;
    notesFolder_ = LiveSite::notesFolderOf(siteFolder);
    const unsigned made = ++watchersAsked_;
    auto preparation = std::make_shared<Preparation>();
    runDetached([sender = mailbox_.sender(), notes = notesFolder_, site = siteFolder_, preparation,
                 maker = bool(makeWatcher_), made, returned, this] {
        prepare(*preparation, notes, site, !maker);
        sender.post([this, preparation, made, returned] {
            if (preparation->take())
                prepared(*preparation, made, returned);
        });
    });
    std::unique_lock lock(preparation->mutex);
    preparation->done.wait_for(lock, preparationWait, [&] { return preparation->found; });
    lock.unlock();
    if (preparation->take())
        prepared(*preparation, made, returned);
}

void LivePreview::prepare(Preparation& preparation, const std::string& notes,
                          const std::string& site, bool plan) {
    std::optional<FileIdentity> identity;
    std::string error;
    WatchPlan found;
    try {
        identity = identityOf(notes);
        if (plan)
            found = planWatch(notes, site);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    const std::lock_guard lock(preparation.mutex);
    *preparation.plan = std::move(found);
    preparation.identity = identity;
    preparation.error = error;
    preparation.found = true;
    preparation.done.notify_all();
}

// Back on the watcher's own thread, where it is made without a call that waits.
void LivePreview::prepared(Preparation& preparation, unsigned made, const QString& returned) {
    if (made != watchersAsked_)
        return; // stopped or started again meanwhile
    if (!preparation.error.empty()) {
        emit messageRequested(QString::fromStdString(preparation.error));
        return;
    }
    try {
        watcher_ = (makeWatcher_ ? makeWatcher_(notesFolder_, siteFolder_)
                                 : watchFolder(std::move(*preparation.plan)))
                       .release();
    } catch (const std::exception& failure) {
        emit messageRequested(QString::fromStdString(failure.what()));
        return;
    }
    watcher_->setParent(this);
    notesIdentity_ = preparation.identity;
    connect(watcher_, &FolderWatcher::namesChanged, this,
            [this](const QByteArrayList& names, bool entriesChanged) {
                if (!isWatching())
                    return;
                if (warming_)
                    pause_.holdFor(giveWay_);
                batcher_.addNames(names, entriesChanged);
            });
    connect(watcher_, &FolderWatcher::rescanNeeded, this, [this] {
        if (isWatching())
            batcher_.addEverything();
    });
    connect(watcher_, &FolderWatcher::siteRemoved, this, &LivePreview::siteRemoved);
    connect(watcher_, &FolderWatcher::folderGone, this, &LivePreview::folderGone);
    connect(watcher_, &FolderWatcher::followingBegan, this, &LivePreview::watcherFollows);
    follow();
    if (!returned.isEmpty())
        emit noticeRequested(tr("%1 is back: the preview follows its notes again.").arg(returned));
    if (watcher_->isFollowing())
        watcherFollows();
}

// The notes may have changed since the site was generated, and the live state needs every
// note's entry: every note is read, off the window's thread and beside the saves that arrive
// meanwhile, so that none of them waits for it.
void LivePreview::follow() {
    site_ = std::make_shared<LiveSite>(siteFolder_);
    stop_ = std::stop_source();
    failing_.clear();
    siteFailure_.clear();
    toldRemoval_.clear();
    // A watcher that looks follows once its first look has ended; a note read before that look
    // and changed before it would be taken for how it stood.
    warming_ = true;
    if (watcher_ && watcher_->isFollowing())
        startWarmUp();
}

// Once per start: the warm-up may begin, and the person learns how changes are followed when it
// is not at once.
void LivePreview::watcherFollows() {
    if (isWatching() && warming_ && !census_)
        startWarmUp();
    // Said once since Preview: a folder that came back is followed the same way, and its return
    // is what the person needs to hear.
    const QString way = wayText();
    if (!way.isEmpty() && way != wayTold_)
        emit noticeRequested(way);
    wayTold_ = way;
}

QString LivePreview::wayText() const {
    const FolderWatcher::Way way = watcher_->way();
    const auto within = static_cast<long long>(way.within.count());
    const QString notes = QString::fromStdString(notesFolder_);
    switch (way.looking) {
    case FolderWatcher::Way::Looking::no:
        return {};
    case FolderWatcher::Way::Looking::remoteFileSystem:
        return tr("%1 is on a %2 file system (%3): changes made elsewhere show within %n s.",
                  nullptr, int(within))
            .arg(notes,
                 QString::fromStdString(way.fileSystem).startsWith("fuse") ? tr("FUSE")
                                                                           : tr("network"),
                 QString::fromStdString(way.fileSystem));
    case FolderWatcher::Way::Looking::noEvents:
        return tr("%1. Changes to the notes show within %n s.", nullptr, int(within))
            .arg(QString::fromStdString(way.eventsError));
    }
    return {};
}
void LivePreview::startWarmUp() {
    warming_ = true;
    warmState_.reset();
    everythingAfterWarmUp_ = false;
    const unsigned session = session_;
    const std::stop_token stop = stop_.get_token();
    // Held between notes, the warm-up holds its helpers too: they read ahead a few notes only.
    const WarmUpProgress progress = [watch = warmUpProgress_, stop,
                                     pause = &pause_](std::size_t done, std::size_t total) {
        pause->waitOut(stop);
        if (watch && !stop.stop_requested())
            watch(done, total, stop);
    };
    census_ = std::make_shared<SlugCensus>();
    // The saves meanwhile wait for the listing, so it runs at their priority; only the reading
    // behind it gives way to them.
    const auto listed = [census = census_](const std::vector<std::string>& names) {
        census->take(names);
        lowerThisThreadsPriority();
    };
    auto job = [this, session, siteFolder = siteFolder_, stop, progress, listed, census = census_] {
        WarmOutcome outcome;
        try {
            outcome.state =
                std::make_shared<WarmState>(warmUpLiveState(siteFolder, stop, progress, listed));
        } catch (const std::exception& error) {
            outcome.error = error.what();
        } catch (...) {
            outcome.error = "The live preview stopped reading the notes on an unexpected error.";
        }
        census->close();
        QMetaObject::invokeMethod(
            this, [this, outcome, session] { finishWarmUp(outcome, session); },
            Qt::QueuedConnection);
    };
    // The last warm-up was told to stop: it ends within one note's work.
    if (warmUp_.joinable())
        warmUp_.join();
    warmUp_ = std::jthread(std::move(job));
}

// The state is taken over by the next update, in turn with the others. A warm-up that failed
// leaves the work to a whole update, which tells what failed.
void LivePreview::finishWarmUp(const WarmOutcome& outcome, unsigned session) {
    if (session != session_ || !warming_)
        return;
    if (!outcome.state) {
        warming_ = false;
        batcher_.addEverything();
        return;
    }
    warmState_ = outcome.state;
    if (!batcher_.isWorking())
        runBatch();
}

// Ends the updates: one in progress adds no entry to the site from here on, and its outcome,
// like every later report of the watcher, is not taken up.
void LivePreview::stopFollowing() {
    if (!site_)
        return;
    warming_ = false;
    warmState_.reset();
    census_.reset();
    batcher_.clear();
    stop_.request_stop();
    site_.reset();
    ++session_;
}

void LivePreview::stop() {
    ++watchersAsked_; // a watcher still being prepared is not taken up
    stopFollowing();
    removalRest_.stop();
    siteFolder_.clear();
    dropWatcher();
    dropReturn();
}

void LivePreview::dropWatcher() {
    dropChild(watcher_);
}

// The served path is what counts: the folder Generate Site wrote may be named otherwise, and a
// folder removed and generated anew at the same path is served again.
bool LivePreview::siteGenerated(const std::string& siteFolder) {
    if (siteFolder_.empty())
        return false;
    const std::optional<FileIdentity> generated = identityOf(siteFolder);
    if (!generated || generated != identityOf(siteFolder_))
        return false;
    if (!isWatching()) {
        restart(siteFolder_); // watches the new folders anew
        return true;
    }
    // Every note is read again, as at the start, without holding up the saves meanwhile.
    stopFollowing();
    follow();
    return true;
}

// The update a batch makes: during the warm-up, of the saved notes' own pages; then the one
// that takes the warm-up over, which counts as a look at every note; then the ordinary ones.
std::function<LiveUpdate(const LiveSite::PagesReady&)>
LivePreview::updateFor(ChangeBatcher::Batch& batch) {
    auto names = toStrings(batch.names);
    const std::stop_token stop = stop_.get_token();
    if (warmState_) {
        std::shared_ptr<WarmState> warm = std::move(warmState_);
        warming_ = false;
        census_.reset();
        if (batch.everything || everythingAfterWarmUp_)
            batcher_.addEverything(); // ready once this update is done
        batch.everything = true;
        return [site = site_, warm, names = std::move(names), stop](const LiveSite::PagesReady&) {
            return site->adoptWarmUp(std::move(*warm), names, stop);
        };
    }
    if (warming_) {
        everythingAfterWarmUp_ = everythingAfterWarmUp_ || batch.everything;
        // Lost reports may have named a note the census does not know of.
        std::shared_ptr<SlugCensus> census = everythingAfterWarmUp_ ? nullptr : census_;
        return [site = site_, names = std::move(names), stop,
                census = std::move(census)](const LiveSite::PagesReady&) {
            return site->updateDuringWarmUp(names, stop, census.get());
        };
    }
    return [site = site_, names = std::move(names), everything = batch.everything,
            entriesChanged = batch.entriesChanged, stop](const LiveSite::PagesReady& pagesReady) {
        return site->update(names, everything, stop, entriesChanged, pagesReady);
    };
}

// One update at a time: the batcher offers the next batch only after workDone.
void LivePreview::runBatch() {
    ChangeBatcher::Batch batch = batcher_.take();
    const unsigned session = session_;
    auto job = [update = updateFor(batch), announce = announce_, notes = notesFolder_,
                site = siteFolder_, identity = notesIdentity_] {
        Outcome outcome;
        try {
            // The pages' tabs are told before the index is written, the index's after.
            std::size_t told = 0;
            const auto tellPages = [&](const std::vector<std::string>& pages) {
                if (announce)
                    announce(pages);
                told = pages.size();
            };
            outcome.update = update(tellPages);
            const std::vector<std::string>& written = outcome.update.writtenPaths;
            if (announce && written.size() > told)
                announce({written.begin() + static_cast<std::ptrdiff_t>(told), written.end()});
        } catch (const UpdateStopped& error) {
            outcome.error = error.what();
            outcome.stopped = true;
        } catch (const std::exception& error) {
            outcome.error = error.what();
        } catch (...) {
            outcome.error = "The live update stopped on an unexpected error.";
        }
        // Asked here, off the window's thread: the folders may be on a mount that stopped.
        if (!outcome.error.empty() && !outcome.stopped)
            outcome.missing = missingTextOf(notes, site, identity);
        return outcome;
    };
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, batch, session] {
        watcher->deleteLater();
        finishUpdate(watcher->result(), batch, session);
    });
    QFuture<Outcome> future = QtConcurrent::run(std::move(job));
    running_ = QFuture<void>(future);
    watcher->setFuture(future);
}

void LivePreview::finishUpdate(const Outcome& outcome, const ChangeBatcher::Batch& batch,
                               unsigned session) {
    batcher_.workDone();
    // An update of a preview stopped meanwhile is not taken up.
    if (session == session_) {
        report(outcome, batch);
        emit updateFinished(toQStrings(outcome.update.writtenPaths));
    }
    // The warm-up ended during this update, which may be of the preview it replaced (Generate
    // Site starts another): nothing else takes its state over.
    if (warmState_ && !batcher_.isWorking())
        runBatch();
}

// An editor saving a broken note every second must not flood the window: each failure is
// told once, and told again only after an update mended it. An update that stopped because
// something else changed the site says nothing: a removal is told by the watcher once it has
// come to rest, and anything else is looked at again in full.
void LivePreview::report(const Outcome& outcome, const ChangeBatcher::Batch& batch) {
    if (outcome.stopped) {
        batcher_.addEverything();
        return;
    }
    if (!outcome.error.empty()) {
        if (outcome.error != siteFailure_)
            emit messageRequested(outcome.missing.isEmpty() ? QString::fromStdString(outcome.error)
                                                            : outcome.missing);
        siteFailure_ = outcome.error;
        return;
    }
    siteFailure_.clear();
    forgetMended(batch, outcome.update.failures);
    tellNewFailures(outcome.update.failures);
}

// A note of the batch (every note, for a full look) that did not fail this time is mended.
void LivePreview::forgetMended(const ChangeBatcher::Batch& batch,
                               const std::vector<NoteFailure>& failures) {
    for (auto note = failing_.begin(); note != failing_.end();) {
        const bool looked =
            batch.everything || batch.names.contains(QByteArray::fromStdString(note->first));
        const bool failed = std::ranges::any_of(
            failures, [&](const NoteFailure& failure) { return nameOf(failure) == note->first; });
        note = looked && !failed ? failing_.erase(note) : std::next(note);
    }
}

// The first failing note names the file and its cause; the rest are counted.
QString LivePreview::failureText(const std::vector<NoteFailure>& failures) {
    QString text = QString::fromStdString(failures.front().message);
    if (failures.size() > 1)
        text += tr(" (and %1 more notes that failed)").arg(failures.size() - 1);
    return text;
}

void LivePreview::tellNewFailures(const std::vector<NoteFailure>& failures) {
    std::vector<NoteFailure> untold;
    for (const NoteFailure& failure : failures) {
        auto [note, added] = failing_.try_emplace(nameOf(failure), failure.message);
        if (added || note->second != failure.message)
            untold.push_back(failure);
        note->second = failure.message;
    }
    if (!untold.empty())
        emit messageRequested(failureText(untold));
}

// `rm -rf` takes a site apart entry by entry: following ends at the first, and what is left is
// told once the removal has been quiet a while. The watcher stays, to see the removal through.
void LivePreview::siteRemoved() {
    stopFollowing();
    removalRest_.start();
}

// The folders are looked at off the window's thread: they may be on a mount that has stopped
// answering.
void LivePreview::tellWhatIsLeft() {
    const unsigned asked = watchersAsked_;
    runDetached([sender = mailbox_.sender(), notes = notesFolder_, site = siteFolder_,
                 identity = notesIdentity_, asked, this] {
        const Left left{missingTextOf(notes, site, identity),
                        !folderStands(site) && folderStands(notes)};
        sender.post([this, left, asked] {
            if (asked == watchersAsked_)
                sayWhatIsLeft(left);
        });
    });
}

void LivePreview::sayWhatIsLeft(const Left& left) {
    QString text = left.missing;
    if (text.isEmpty())
        text = tr("Pages of %1 were deleted: the preview stopped following the notes until a site "
                  "is generated again.")
                   .arg(QString::fromStdString(siteFolder_));
    if (text != toldRemoval_)
        emit messageRequested(text);
    toldRemoval_ = text;
    if (left.siteAway && !return_)
        awaitReturn(siteFolder_, {"index.html", "pages/"});
}

// The server keeps serving the path it was given, which now leads nowhere; a site generated
// there again is followed again.
void LivePreview::folderGone() {
    stopFollowing();
    removalRest_.stop();
    tellWhatIsLeft();
    dropWatcher();
    awaitReturn(notesFolder_, {});
}

// Looked for at its path, not through the watcher, which went with the folder it watched.
void LivePreview::awaitReturn(const std::string& folder, std::vector<std::string> entries) {
    dropReturn();
    return_ = new FolderReturn(folder, std::move(entries), returnPause_, this);
    connect(return_, &FolderReturn::returned, this, [this, folder] { folderReturned(folder); });
}

void LivePreview::dropReturn() {
    dropChild(return_);
}

// Whatever changed while it was away, every note is looked at again, as at the start.
void LivePreview::folderReturned(const std::string& folder) {
    dropReturn();
    restart(siteFolder_, QString::fromStdString(folder));
}

// What the server can no longer answer, as the person would check it: by the paths it serves.
// Empty when the notes folder, the site folder, its pages folder and its index all stand. On any
// thread; it waits while the folders' file system answers.
QString LivePreview::missingTextOf(const std::string& notesFolder, const std::string& siteFolder,
                                   const std::optional<FileIdentity>& notesIdentity) {
    const QString site = QString::fromStdString(siteFolder);
    if (!folderStands(notesFolder) || identityOf(notesFolder) != notesIdentity)
        return tr("%1 is gone, and its site with it: the preview has nothing to show until the "
                  "folder is back.")
            .arg(QString::fromStdString(notesFolder));
    const bool index = isServable(siteFolder + "/index.html");
    const bool pages = folderStands(siteFolder + "/pages");
    if (!folderStands(siteFolder) || (!index && !pages))
        return tr("The site %1 is gone: the preview has nothing to show until it is back or "
                  "generated again.")
            .arg(site);
    if (!pages)
        return tr("The pages folder of %1 is gone: the preview shows only the index until a site "
                  "is generated again.")
            .arg(site);
    if (!index)
        return tr("The index of %1 is gone: the preview shows no front page until a site is "
                  "generated again.")
            .arg(site);
    return {};
}

} // namespace velmora
