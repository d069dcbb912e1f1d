// SPDX-License-Identifier: MIT
#include "live_preview.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace velmora {
namespace {

std::vector<std::string> toStrings(const QStringList& names) {
    std::vector<std::string> strings;
    strings.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names)
        strings.push_back(QFile::encodeName(name).toStdString());
    return strings;
}

QStringList toQStrings(const std::vector<std::string>& strings) {
    QStringList list;
    for (const std::string& text : strings)
        list.append(QString::fromStdString(text));
    return list;
}

QString nameOf(const NoteFailure& failure) {
    return QFileInfo(QString::fromStdString(failure.file)).fileName();
}

} // namespace

LivePreview::LivePreview(Announce announce, QObject* parent)
    : QObject(parent), announce_(std::move(announce)) {
    connect(&batcher_, &ChangeBatcher::batchReady, this, &LivePreview::runBatch);
}

LivePreview::~LivePreview() {
    stop_.request_stop();
    running_.waitForFinished();
}

// The first update looks at every note: the notes may have changed since the site was
// generated, and the live state is built from it.
void LivePreview::start(const std::string& siteFolder) {
    stop();
    site_ = std::make_shared<LiveSite>(siteFolder);
    notesFolder_ = QString::fromStdString(site_->notesFolder());
    watcher_ = watchFolder(notesFolder_).release();
    watcher_->setParent(this);
    connect(watcher_, &FolderWatcher::namesChanged, &batcher_, &ChangeBatcher::addNames);
    connect(watcher_, &FolderWatcher::rescanNeeded, &batcher_, &ChangeBatcher::addEverything);
    connect(watcher_, &FolderWatcher::folderGone, this, &LivePreview::folderGone);
    stop_ = std::stop_source();
    failing_.clear();
    siteFailure_.clear();
    batcher_.addEverything();
}

void LivePreview::stop() {
    if (!watcher_)
        return;
    watcher_->disconnect();
    watcher_->deleteLater(); // it may be the sender of the signal that got here
    watcher_ = nullptr;
    batcher_.clear();
    stop_.request_stop();
    site_.reset();
    ++session_;
}

// One update at a time: the batcher offers the next batch only after workDone.
void LivePreview::runBatch() {
    const ChangeBatcher::Batch batch = batcher_.take();
    const unsigned session = session_;
    auto job = [site = site_, names = toStrings(batch.names), everything = batch.everything,
                entriesChanged = batch.entriesChanged, stop = stop_.get_token(),
                announce = announce_] {
        Outcome outcome;
        try {
            outcome.update = site->update(names, everything, stop, entriesChanged);
            if (announce && !outcome.update.writtenPaths.empty())
                announce(outcome.update.writtenPaths);
        } catch (const std::exception& error) {
            outcome.error = error.what();
        } catch (...) {
            outcome.error = "The live update stopped on an unexpected error.";
        }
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
    if (session != session_)
        return; // the preview stopped meanwhile
    report(outcome, batch);
    emit updateFinished(toQStrings(outcome.update.writtenPaths));
}

// An editor saving a broken note every second must not flood the window: each failure is
// told once, and told again only after an update mended it.
void LivePreview::report(const Outcome& outcome, const ChangeBatcher::Batch& batch) {
    if (!outcome.error.empty()) {
        if (outcome.error != siteFailure_)
            emit messageRequested(QString::fromStdString(outcome.error));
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
        const bool looked = batch.everything || batch.names.contains(note->first);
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

// The server keeps serving what is on disk; only the watching ends.
void LivePreview::folderGone() {
    const QString folder = notesFolder_;
    stop();
    emit messageRequested(tr("Stopped following the notes: %1 was deleted or moved. "
                             "The preview still serves the site as it was.")
                              .arg(folder));
}

} // namespace velmora
