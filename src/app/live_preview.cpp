#include "live_preview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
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

// The first failing note names the file and its cause; the rest are counted.
std::string failureText(const std::vector<NoteFailure>& failures) {
    std::string text = failures.front().message;
    if (failures.size() > 1)
        text += " (and " + std::to_string(failures.size() - 1) + " more notes that failed)";
    return text;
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
    const QString site = QString::fromStdString(siteFolder);
    notesFolder_ = QFileInfo(site).dir().path();
    watcher_ = watchFolder(notesFolder_).release();
    watcher_->setParent(this);
    connect(watcher_, &FolderWatcher::namesChanged, &batcher_, &ChangeBatcher::addNames);
    connect(watcher_, &FolderWatcher::rescanNeeded, &batcher_, &ChangeBatcher::addEverything);
    connect(watcher_, &FolderWatcher::folderGone, this, &LivePreview::folderGone);
    site_ = std::make_shared<LiveSite>(siteFolder);
    stop_ = std::stop_source();
    shown_.clear();
    batcher_.addEverything();
}

void LivePreview::stop() {
    if (!watcher_)
        return;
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
                stop = stop_.get_token(), announce = announce_] {
        Outcome outcome;
        try {
            outcome.update = site->update(names, everything, stop);
            if (announce && !outcome.update.writtenPaths.empty())
                announce(outcome.update.writtenPaths);
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        return outcome;
    };
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, session] {
        watcher->deleteLater();
        finishUpdate(watcher->result(), session);
    });
    QFuture<Outcome> future = QtConcurrent::run(std::move(job));
    running_ = QFuture<void>(future);
    watcher->setFuture(future);
}

void LivePreview::finishUpdate(const Outcome& outcome, unsigned session) {
    batcher_.workDone();
    if (session != session_)
        return; // the preview stopped meanwhile
    report(outcome);
    emit updateFinished(toQStrings(outcome.update.writtenPaths));
}

void LivePreview::report(const Outcome& outcome) {
    if (!outcome.error.empty())
        showOnce(outcome.error);
    else if (!outcome.update.failures.empty())
        showOnce(failureText(outcome.update.failures));
    else
        shown_.clear();
}

// An editor saving a broken note every second must not flood the window.
void LivePreview::showOnce(const std::string& text) {
    if (text == shown_)
        return;
    shown_ = text;
    emit messageRequested(QString::fromStdString(text));
}

// The server keeps serving what is on disk; only the watching ends.
void LivePreview::folderGone() {
    const QString folder = notesFolder_;
    stop();
    emit messageRequested(QStringLiteral("Stopped following the notes: %1 was deleted or moved. "
                                         "The preview still serves the site as it was.")
                              .arg(folder));
}

} // namespace velmora
