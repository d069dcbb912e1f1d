#include "folder_provider.h"

#include <stdexcept>
#include <utility>

#include "log.h"
#include "root_directory.h"

namespace velmora {
namespace {

QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

FolderProvider::FolderProvider(unsigned short port, BrowserOpener opener, QObject* parent)
    : QObject(parent), webServer_(port, std::move(opener)),
      guard_([this](const QString& message) { emit messageRequested(message); }) {}

// A sequence still running when the window closes runs to its end: every page it writes
// is whole, and the process exits after it. The thread is joined before QObject's part
// goes, so its last posted calls find the provider alive and are dropped with it.
FolderProvider::~FolderProvider() {
    if (worker_.joinable())
        worker_.join();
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

// The thread works on a copy of the folder state, so the window's thread can read the
// provider throughout; what the sequence recorded is taken over when it ends.
void FolderProvider::startGenerating() {
    GenerateRun run{folderData_};
    pagesDone_ = 0;
    pagesWritten_ = 0;
    pagesTotal_ = static_cast<int>(run.data.markdownFiles.size());
    worker_ = std::thread([this, run = std::move(run)]() mutable { runGenerateSequence(run); });
    emit generatingChanged();
    emit progressChanged();
}

// On the generating thread. Whatever the outcome, it is handed to the window's thread.
void FolderProvider::runGenerateSequence(GenerateRun& run) {
    try {
        run.outcome = velmora::generateSite(
            run.data, [&] { run.siteFolderRecorded = true; },
            [this](std::size_t written, std::size_t total) { reportPageWritten(written, total); });
    } catch (...) {
        run.error = std::current_exception();
    }
    finishedRun_ = std::move(run);
    QMetaObject::invokeMethod(this, &FolderProvider::finishGenerating, Qt::QueuedConnection);
}

// Thousands of pages must not become thousands of queued calls: one is posted at a time,
// and it reads the latest count when it runs.
void FolderProvider::reportPageWritten(std::size_t written, std::size_t total) {
    pagesDone_ = written;
    if (!progressPosted_.exchange(true))
        QMetaObject::invokeMethod(this, &FolderProvider::publishProgress, Qt::QueuedConnection);
    if (pageHook_)
        pageHook_(written, total);
}

void FolderProvider::publishProgress() {
    progressPosted_ = false;
    const int written = static_cast<int>(pagesDone_.load());
    if (written == pagesWritten_)
        return;
    pagesWritten_ = written;
    emit progressChanged();
}

// A Qt binding follows a notification at once, while the card must appear together with
// the outcome message, after isSiteBuilt is set. So the notification for the new site
// folder is held until the sequence ends, and is still given when a later step failed.
void FolderProvider::finishGenerating() {
    worker_.join();
    const GenerateRun run = std::move(*finishedRun_);
    finishedRun_.reset();
    publishProgress();
    emit generatingChanged();
    guard_.run([&] { applyGenerateRun(run); });
}

void FolderProvider::applyGenerateRun(const GenerateRun& run) {
    if (run.siteFolderRecorded) {
        folderData_.siteFolder = run.data.siteFolder;
        folderData_.siteName = run.data.siteName;
    }
    if (run.outcome.siteBuilt)
        updateSiteIsBuilt();
    if (run.siteFolderRecorded)
        emit changed();
    if (run.error)
        std::rethrow_exception(run.error);
    emit messageRequested(toQString(run.outcome.message));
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
    if (isServerRunning_) {
        webServer_.stopServer();
        updateIsServerRunningToggle();
    } else if (!folderData_.siteFolder.empty()) {
        webServer_.startServer(folderData_.siteFolder);
        updateIsServerRunningToggle();
    } else {
        emit messageRequested(tr("No site folder to serve."));
    }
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
    emit messageRequested(tr("Selected: %1").arg(toQString(path)));
}

void FolderProvider::cancelPickedFolder() {
    logLine("No directory selected.");
}

} // namespace velmora
