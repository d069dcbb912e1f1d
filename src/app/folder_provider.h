// SPDX-License-Identifier: MIT
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "action_guard.h"
#include "folder_data.h"
#include "folder_picker.h"
#include "frame_progress.h"
#include "live_preview.h"
#include "site.h"
#include "web_server.h"

namespace velmora {

// The one observable state of the window: the chosen notes folder, its Markdown files, the
// generated site and the preview server. Screens bind to its properties, which all change
// together with `changed`, and call its operations. Every operation a person starts runs
// through one ActionGuard, so a failure becomes a message in the window instead of ending
// the program, and the state stays as the failing step left it.
//
// "Generate Site" runs as a Qt Concurrent job, so the window keeps painting through a long
// run; `isGenerating` and the page counts have signals of their own, as they change far
// more often than the rest and must not make every binding of the screen run again. The
// page count reaches the screen at most once a frame (FrameProgress). While the preview
// runs, LivePreview keeps its site following the notes.
class FolderProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one FolderProvider and hands it to the screens.")

    Q_PROPERTY(QString markdownFolder READ markdownFolder NOTIFY changed)
    Q_PROPERTY(QStringList markdownFiles READ markdownFiles NOTIFY changed)
    Q_PROPERTY(QString siteFolder READ siteFolder NOTIFY changed)
    Q_PROPERTY(QString siteName READ siteName NOTIFY changed)
    Q_PROPERTY(bool isSiteBuilt READ isSiteBuilt NOTIFY changed)
    Q_PROPERTY(bool isServerRunning READ isServerRunning NOTIFY changed)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY generatingChanged)
    Q_PROPERTY(int pagesWritten READ pagesWritten NOTIFY progressChanged)
    Q_PROPERTY(int pagesTotal READ pagesTotal NOTIFY progressChanged)
    // For the progress bar: the pages written in whole twentieths of the run (steppedProgress).
    Q_PROPERTY(int pagesWrittenStepped READ pagesWrittenStepped NOTIFY progressChanged)

  public:
    // `port` and `opener` let tests run the preview on a free port and record the browser
    // launches; the application uses the fixed preview port and the system's opener.
    explicit FolderProvider(unsigned short port = previewPort, BrowserOpener opener = openBrowser,
                            QObject* parent = nullptr);
    ~FolderProvider() override;

    QString markdownFolder() const;
    QStringList markdownFiles() const;
    QString siteFolder() const;
    QString siteName() const;
    bool isSiteBuilt() const { return isSiteBuilt_; }
    bool isServerRunning() const { return isServerRunning_; }
    bool isGenerating() const { return generating_; }
    int pagesWritten() const { return static_cast<int>(progress_.shown()); }
    int pagesTotal() const { return pagesTotal_; }
    int pagesWrittenStepped() const {
        return steppedProgress(pagesWritten(), pagesTotal_, progressBarSteps);
    }
    static constexpr int progressBarSteps = 20;

    // An edit of the path field, keystroke by keystroke: stores the path and lists its notes.
    Q_INVOKABLE void updateFolderData(const QString& path);
    // "Generate Site": starts the sequence and returns; `generatingChanged` tells when it
    // ended. Ignored while a sequence runs.
    Q_INVOKABLE void generateSite();
    // The site card's button: stops a running preview, or starts one for the last site.
    // Ignored while a sequence runs, which may be writing the site it would serve.
    Q_INVOKABLE void toggleServer();

    // Called on the generating thread after each page is written and its count handed to
    // the window; tests hold a sequence here to see the window while it runs.
    using PageHook = std::function<void(std::size_t written, std::size_t total)>;
    void setPageHook(PageHook hook) { pageHook_ = std::move(hook); }

    // The folder button and its key: opens `picker` in the documents folder, and its outcome
    // comes back to acceptPickedFolder or cancelPickedFolder. Ignored while a sequence runs;
    // when the system names no documents folder, the reason is shown and the dialog stays
    // shut.
    Q_INVOKABLE void openPicker(velmora::FolderPicker* picker);

    // The steps of the picker, in the order they run: the folder to open the dialog in (an
    // empty URL, with the reason shown, when there is none), then one of accept or cancel.
    Q_INVOKABLE QUrl rootDirectoryUrl();
    Q_INVOKABLE void acceptPickedFolder(const QUrl& folder);
    Q_INVOKABLE void cancelPickedFolder();

  signals:
    void changed();
    void generatingChanged();
    void progressChanged();
    // A short message for the foot of the window: an outcome, or a failure (`urgent`: a
    // step that failed, or the previewed site gone), which a screen reader says at once.
    void messageRequested(const QString& text, bool urgent);

  private:
    // Only the provider's own operations change these flags; QML and tests go through
    // generateSite and toggleServer.
    // Marks that a site was generated in this run; tells nobody (the generate sequence does).
    void updateSiteIsBuilt();
    // Flips isServerRunning and tells the listeners.
    void updateIsServerRunningToggle();

    void setFolder(const std::string& path);
    void startGenerating();
    GenerateReport runGenerateJob(const FolderData& data);
    void finishGenerating();
    void applyGenerateReport(const GenerateReport& report);
    void bringPreviewUpToDate(const GenerateReport& report);
    void switchServer();
    void startPreview();
    void stopPreview();
    void pickFolder(const QUrl& folder);
    void followPicker(FolderPicker* picker);

    FolderData folderData_;
    WebServer webServer_;
    bool isSiteBuilt_ = false;
    bool isServerRunning_ = false;
    int pagesTotal_ = 0;
    PageHook pageHook_;
    bool generating_ = false;
    FrameProgress progress_;
    QFutureWatcher<GenerateReport> generation_;
    // Requested as the provider goes, so a sequence still waiting for another writer of its
    // site gives up instead of holding the application's exit.
    std::stop_source leaving_;
    ActionGuard guard_;
    LivePreview livePreview_; // after the server, which its updates announce to
    QPointer<FolderPicker> followedPicker_;
};

} // namespace velmora
