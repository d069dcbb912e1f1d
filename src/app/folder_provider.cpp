// SPDX-License-Identifier: MIT
#include "folder_provider.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <stdexcept>
#include <utility>

#include "log.h"
#include "root_directory.h"

namespace velmora {
namespace {

QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

GenerateReport failedRun(std::string error) {
    GenerateReport report;
    report.error = std::move(error);
    return report;
}

} // namespace

FolderProvider::FolderProvider(unsigned short port, BrowserOpener opener, QObject* parent)
    : QObject(parent), webServer_(port, std::move(opener)),
      guard_([this](const QString& message) { emit messageRequested(message, true); }),
      livePreview_([this](std::vector<std::string> sitePaths) {
          webServer_.announceChanges(std::move(sitePaths));
      }) {
    connect(&progress_, &FrameProgress::shownChanged, this, &FolderProvider::progressChanged);
    connect(&generation_, &QFutureWatcher<GenerateReport>::finished, this,
            &FolderProvider::finishGenerating);
    // Every message of the live preview is a failure, or the site it serves gone.
    connect(&livePreview_, &LivePreview::messageRequested, this,
            [this](const QString& text) { emit messageRequested(text, true); });
    connect(&livePreview_, &LivePreview::noticeRequested, this,
            [this](const QString& text) { emit messageRequested(text, false); });
}

// A sequence still running when the window closes runs to its end: every page it writes
// is whole, and the process exits after it. One still waiting for another writer of its site
// (another Velmora, say) stops waiting and writes nothing.
FolderProvider::~FolderProvider() {
    leaving_.request_stop();
    generation_.disconnect(this);
    generation_.waitForFinished();
}

QString FolderProvider::markdownFolder() const {
    return toQString(folderData_.markdownFolder);
}

QStringList FolderProvider::markdownFiles() const {
    QStringList files;
    files.reserve(static_cast<qsizetype>(folderData_.markdownFiles.size()));
    for (const std::string& file : folderData_.markdownFiles)
        files.append(toQString(file));
    return files;
}

QString FolderProvider::siteFolder() const {
    return toQString(folderData_.siteFolder);
}

QString FolderProvider::siteName() const {
    return toQString(folderData_.siteName);
}

void FolderProvider::updateFolderData(const QString& path) {
    guard_.run([&] { setFolder(path.toStdString()); });
}

// On a listing failure the new path stays stored, the previous file list stays, and nobody
// is told: the failure leaves before either notification.
void FolderProvider::setFolder(const std::string& path) {
    folderData_.markdownFolder = path;
    logLine("Update folder: " + path);
    logLine("Current Folder Data markdown Folder: " + folderData_.markdownFolder);
    if (loadMarkdownFiles(folderData_))
        emit changed();
    emit changed();
}

void FolderProvider::generateSite() {
    if (isGenerating())
        return;
    guard_.run([this] { startGenerating(); });
}

// The job works on a copy of the folder state, so the window's thread can read the
// provider throughout; what the sequence recorded is taken over when it ends.
void FolderProvider::startGenerating() {
    pagesTotal_ = static_cast<int>(folderData_.markdownFiles.size());
    generating_ = true;
    progress_.begin();
    generation_.setFuture(
        QtConcurrent::run([this, data = folderData_](QPromise<GenerateReport>& promise) {
            promise.addResult(runGenerateJob(data));
        }));
    emit generatingChanged();
    emit progressChanged();
}

// On a worker thread. Qt Concurrent would turn an escaping exception into one that has lost
// its text, so the job reports its own failure as the sequence reports its run's.
GenerateReport FolderProvider::runGenerateJob(const FolderData& data) {
    try {
        const auto pageWritten = [this](std::size_t written, std::size_t total) {
            progress_.set(written);
            if (pageHook_)
                pageHook_(written, total);
        };
        return runGenerateSite(data, pageWritten, leaving_.get_token());
    } catch (const std::exception& error) {
        return failedRun(error.what());
    } catch (...) {
        return failedRun("The generate sequence stopped on an unexpected error.");
    }
}

// A Qt binding follows a notification at once, while the card must appear together with
// the outcome message, after isSiteBuilt is set. So the notification for the new site
// folder is held until the sequence ends, and is still given when a later step failed.
void FolderProvider::finishGenerating() {
    const GenerateReport report = generation_.result();
    generating_ = false;
    progress_.end();
    emit generatingChanged();
    guard_.run([&] { applyGenerateReport(report); });
    guard_.run([&] { bringPreviewUpToDate(report); });
}

// Generate Site writes the notes listed when the folder was named, so a note added while the
// preview ran would drop off the served index, with nothing to put it back: the live site
// brings what the preview serves up to date with the folder as it stands, whether the run
// completed or not. The open tabs of the pages it rewrote reload: after a removal had stopped
// the preview following the notes, they may show what the notes no longer say.
void FolderProvider::bringPreviewUpToDate(const GenerateReport& report) {
    if (isServerRunning_ && !report.siteFolder.empty() &&
        livePreview_.siteGenerated(report.siteFolder))
        webServer_.announceEveryPage();
}

void FolderProvider::applyGenerateReport(const GenerateReport& report) {
    const bool siteFolderRecorded = !report.siteFolder.empty();
    if (siteFolderRecorded) {
        folderData_.siteFolder = report.siteFolder;
        folderData_.siteName = report.siteName;
    }
    if (report.siteBuilt)
        updateSiteIsBuilt();
    if (siteFolderRecorded)
        emit changed();
    if (!report.error.empty())
        throw std::runtime_error(report.error);
    emit messageRequested(toQString(report.message), false);
}

void FolderProvider::updateSiteIsBuilt() {
    isSiteBuilt_ = true;
}

void FolderProvider::updateIsServerRunningToggle() {
    isServerRunning_ = !isServerRunning_;
    emit changed();
}

void FolderProvider::toggleServer() {
    if (isGenerating())
        return;
    guard_.run([this] { switchServer(); });
}

// The flag flips only after the server call succeeded, so a failed start keeps "Preview"
// and a failed stop keeps "Stop Server".
void FolderProvider::switchServer() {
    if (isServerRunning_)
        stopPreview();
    else if (!folderData_.siteFolder.empty())
        startPreview();
    else
        emit messageRequested(tr("No site folder to serve."), false);
}

// The running server keeps its site whatever the window shows later, and the site follows
// that site's notes. A folder that cannot be watched is told, and the preview serves on.
void FolderProvider::startPreview() {
    webServer_.startServer(folderData_.siteFolder);
    updateIsServerRunningToggle();
    livePreview_.start(folderData_.siteFolder);
}

void FolderProvider::stopPreview() {
    livePreview_.stop();
    webServer_.stopServer();
    updateIsServerRunningToggle();
}

void FolderProvider::openPicker(FolderPicker* picker) {
    if (isGenerating() || !picker)
        return;
    const QUrl start = rootDirectoryUrl();
    if (start.isEmpty())
        return;
    followPicker(picker);
    picker->setCurrentFolder(start);
    picker->open();
}

// The screen makes its picker once; a picker made again in its place is followed instead.
void FolderProvider::followPicker(FolderPicker* picker) {
    if (picker == followedPicker_)
        return;
    if (followedPicker_)
        followedPicker_->disconnect(this);
    followedPicker_ = picker;
    connect(picker, &FolderPicker::accepted, this,
            [this, picker] { acceptPickedFolder(picker->selectedFolder()); });
    connect(picker, &FolderPicker::rejected, this, &FolderProvider::cancelPickedFolder);
}

QUrl FolderProvider::rootDirectoryUrl() {
    QUrl folder;
    guard_.run([&] { folder = QUrl::fromLocalFile(getRootDirectory()); });
    return folder;
}

void FolderProvider::acceptPickedFolder(const QUrl& folder) {
    guard_.run([&] { pickFolder(folder); });
}

void FolderProvider::pickFolder(const QUrl& folder) {
    if (!folder.isLocalFile())
        throw std::invalid_argument("The chosen folder is not on this computer: " +
                                    folder.toString().toStdString());
    const std::string path = folder.toLocalFile().toStdString();
    setFolder(path);
    logLine("Selected Directory: " + path);
    emit messageRequested(tr("Selected: %1").arg(toQString(path)), false);
}

void FolderProvider::cancelPickedFolder() {
    logLine("No directory selected.");
}

} // namespace velmora
