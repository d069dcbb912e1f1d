// SPDX-License-Identifier: MIT
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "change_batcher.h"
#include "folder_watcher.h"
#include "live_site.h"

namespace velmora {

// Keeps a served site following its notes while the preview runs. It watches the notes
// folder the site was generated from (the site folder's parent), batches what the watcher
// reports, and brings the site up to date with LiveSite off the window's thread, one update
// at a time; the paths each update rewrote go to `announce`, for the browsers showing them.
// A note that fails, or a folder that goes, is told once through messageRequested.
class LivePreview : public QObject {
    Q_OBJECT

  public:
    // Called on a worker thread with the site paths an update rewrote, every file in place.
    using Announce = std::function<void(std::vector<std::string> sitePaths)>;

    explicit LivePreview(Announce announce = {}, QObject* parent = nullptr);
    // Ends a wait for another writer of the site at once, lets an update in progress finish.
    ~LivePreview() override;

    // Watches the notes of `siteFolder` and brings the site up to date with them. Throws
    // std::runtime_error naming the folder when it cannot be watched.
    void start(const std::string& siteFolder);
    // Stops watching; an update in progress finishes, and nothing more is regenerated.
    void stop();
    bool isWatching() const { return watcher_ != nullptr; }

  signals:
    // A note failed, the site could not be written, or the folder went: once each time.
    void messageRequested(const QString& text);
    // An update ended, having rewritten these site paths (none when it failed).
    void updateFinished(const QStringList& writtenPaths);

  private:
    struct Outcome {
        LiveUpdate update;
        std::string error;
    };

    void runBatch();
    void finishUpdate(const Outcome& outcome, const ChangeBatcher::Batch& batch, unsigned session);
    void report(const Outcome& outcome, const ChangeBatcher::Batch& batch);
    void forgetMended(const ChangeBatcher::Batch& batch, const std::vector<NoteFailure>& failures);
    void tellNewFailures(const std::vector<NoteFailure>& failures);
    static QString failureText(const std::vector<NoteFailure>& failures);
    void folderGone();

    Announce announce_;
    ChangeBatcher batcher_;
    FolderWatcher* watcher_ = nullptr; // a child, while watching
    std::shared_ptr<LiveSite> site_;
    std::stop_source stop_;
    QFuture<void> running_;
    unsigned session_ = 0; // tells updates of an earlier start from the current one's
    QString notesFolder_;
    // What was told and not mended since: each failing note's message by its file name, and
    // the site's own failure. A failure is told once, however often its note is saved.
    std::map<QString, std::string> failing_;
    std::string siteFailure_;
};

} // namespace velmora
