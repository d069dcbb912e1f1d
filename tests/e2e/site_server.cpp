// SPDX-License-Identifier: MIT
// The Velmora side of the browser test: copies a notes folder into a work folder, generates
// its site with the real generator and serves it with the real preview server on a free port.
// Its standard output carries the log lines, among them "Web server started at
// http://localhost:<port>", then "Opener asked for: <url>". It serves until its standard input
// closes, so the browser script decides when it ends; meanwhile each input line is an order:
//   announce SITE-PATH...  tell the open pages that these files were rewritten
//   restart                Stop Server, then Preview again on the same port
//   live                   follow the notes from now on, as the window does from Preview on:
//                          the real watcher and live site regenerate what a saved note
//                          changes and announce it; each finished update logs
//                          "Live update wrote:" and the site paths it rewrote
//   velmora_e2e_site NOTES-FOLDER WORK-FOLDER
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "folder_data.h"
#include "live_preview.h"
#include "log.h"
#include "site.h"
#include "web_server.h"

namespace fs = std::filesystem;

namespace {

// A fresh copy of `notes` inside `work`, under the same folder name: the site's title.
std::string copiedNotes(const fs::path& notes, const fs::path& work) {
    const fs::path copy = work / notes.filename();
    fs::remove_all(copy);
    fs::create_directories(work);
    fs::copy(notes, copy, fs::copy_options::recursive);
    return copy.string();
}

std::string generatedSite(const std::string& notesFolder) {
    velmora::FolderData data;
    data.markdownFolder = notesFolder;
    velmora::loadMarkdownFiles(data);
    const velmora::GenerateOutcome outcome = velmora::generateSite(data);
    if (!outcome.siteBuilt)
        throw std::runtime_error(notesFolder + ": " + outcome.message);
    velmora::logLine(outcome.message);
    return data.siteFolder;
}

// The opener only reports what it was asked to open: the test's browser is the one the test
// drives, not the desktop's.
std::unique_ptr<velmora::WebServer> startedServer(const std::string& sitePath,
                                                  unsigned short port) {
    auto server = std::make_unique<velmora::WebServer>(
        port, [](const std::string& url) { velmora::logLine("Opener asked for: " + url); });
    server->startServer(sitePath);
    return server;
}

std::vector<std::string> wordsAfterFirst(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::string> rest;
    std::string word;
    words >> word;
    while (words >> word)
        rest.push_back(word);
    return rest;
}

// The served site and, once asked, its live following, stopped and started in the window's
// order: the following stops before the server and starts after it.
class Preview {
  public:
    explicit Preview(std::string sitePath)
        : sitePath_(std::move(sitePath)), server_(startedServer(sitePath_, 0)) {}

    void obey(const std::string& order) {
        if (order.starts_with("announce "))
            server_->announceChanges(wordsAfterFirst(order));
        else if (order == "restart")
            restart();
        else if (order == "live" && !live_)
            follow();
    }

    void stop() {
        live_.reset(); // waits for an update in progress, which may still announce
        server_->stopServer();
    }

  private:
    void restart() {
        const bool following = live_ != nullptr;
        const unsigned short port = server_->port();
        stop();
        server_ = startedServer(sitePath_, port);
        if (following)
            follow();
    }

    void follow() {
        live_ = std::make_unique<velmora::LivePreview>([this](std::vector<std::string> sitePaths) {
            server_->announceChanges(std::move(sitePaths));
        });
        QObject::connect(
            live_.get(), &velmora::LivePreview::updateFinished, [](const QStringList& written) {
                velmora::logLine(("Live update wrote: " + written.join(' ')).toStdString());
            });
        QObject::connect(
            live_.get(), &velmora::LivePreview::messageRequested,
            [](const QString& text) { velmora::logLine("Live preview: " + text.toStdString()); });
        live_->start(sitePath_);
    }

    const std::string sitePath_;
    std::unique_ptr<velmora::WebServer> server_;
    std::unique_ptr<velmora::LivePreview> live_;
};

// Hands each complete line of standard input to `obey` as it arrives and ends the event loop
// at the input's end, or with status 1 when an order fails.
void readOrders(QSocketNotifier& input, const std::function<void(const std::string&)>& obey) {
    QObject::connect(&input, &QSocketNotifier::activated,
                     [&input, obey, pending = std::string()](QSocketDescriptor) mutable {
                         char buffer[4096];
                         const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
                         if (count < 0 && errno == EINTR)
                             return;
                         if (count <= 0) {
                             input.setEnabled(false);
                             QCoreApplication::exit(0);
                             return;
                         }
                         pending.append(buffer, static_cast<std::size_t>(count));
                         try {
                             for (std::size_t end;
                                  (end = pending.find('\n')) != std::string::npos;) {
                                 const std::string order = pending.substr(0, end);
                                 pending.erase(0, end + 1);
                                 obey(order);
                             }
                         } catch (const std::exception& error) {
                             std::cerr << "velmora_e2e_site: " << error.what() << '\n';
                             input.setEnabled(false);
                             QCoreApplication::exit(1);
                         }
                     });
}

int serveUntilInputCloses(const std::string& sitePath) {
    Preview preview(sitePath);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    readOrders(input, [&preview](const std::string& order) { preview.obey(order); });
    const int status = QCoreApplication::exec();
    preview.stop();
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: velmora_e2e_site NOTES-FOLDER WORK-FOLDER\n";
        return 2;
    }
    QCoreApplication app(argc, argv);
    try {
        return serveUntilInputCloses(generatedSite(copiedNotes(argv[1], argv[2])));
    } catch (const std::exception& error) {
        std::cerr << "velmora_e2e_site: " << error.what() << '\n';
        return 1;
    }
}
