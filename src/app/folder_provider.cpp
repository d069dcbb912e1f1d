#include "folder_provider.h"

#include <stdexcept>

#include "log.h"
#include "root_directory.h"
#include "site.h"

namespace velmora {
namespace {

QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

FolderProvider::FolderProvider(unsigned short port, BrowserOpener opener, QObject* parent)
    : QObject(parent), webServer_(port, std::move(opener)),
      guard_([this](const QString& message) { emit messageRequested(message); }) {}

FolderProvider::~FolderProvider() = default;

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
    guard_.run([this] { runGenerateSequence(); });
}

// A Qt binding follows a notification at once, while the card must appear together with
// the outcome message, after isSiteBuilt is set. So the notification for the new site
// folder is held until the sequence ends, and is still given when a later step fails.
void FolderProvider::runGenerateSequence() {
    bool siteFolderRecorded = false;
    GenerateOutcome outcome;
    try {
        outcome = velmora::generateSite(folderData_, [&] { siteFolderRecorded = true; });
    } catch (...) {
        if (siteFolderRecorded)
            emit changed();
        throw;
    }
    if (outcome.siteBuilt)
        updateSiteIsBuilt();
    if (siteFolderRecorded)
        emit changed();
    emit messageRequested(toQString(outcome.message));
}

void FolderProvider::updateSiteIsBuilt() {
    isSiteBuilt_ = true;
}

void FolderProvider::updateIsServerRunningToggle() {
    isServerRunning_ = !isServerRunning_;
    emit changed();
}

void FolderProvider::toggleServer() {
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
        emit messageRequested(QStringLiteral("No site folder to serve."));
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
    emit messageRequested(QStringLiteral("Selected: ") + toQString(path));
}

void FolderProvider::cancelPickedFolder() {
    logLine("No directory selected.");
}

} // namespace velmora
