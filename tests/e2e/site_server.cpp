// SPDX-License-Identifier: MIT
// The Velmora side of the browser test: copies a notes folder into a work folder, generates
// its site with the real generator and serves it with the real preview server on a free port.
// Its standard output carries the log lines, among them "Web server started at
// http://localhost:<port>", then "Opener asked for: <url>". It serves until its standard input
// closes, so the browser script decides when it ends; meanwhile each input line is an order:
//   announce SITE-PATH...  tell the open pages that these files were rewritten
//   restart                Stop Server, then Preview again on the same port
//   velmora_e2e_site NOTES-FOLDER WORK-FOLDER
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "folder_data.h"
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

// The opener only reports what it was asked to open: the test's browser is the one Playwright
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

// Reading to the end of standard input is the wait: it returns once the caller closes it.
void serveUntilInputCloses(const std::string& sitePath) {
    std::unique_ptr<velmora::WebServer> server = startedServer(sitePath, 0);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.starts_with("announce ")) {
            server->announceChanges(wordsAfterFirst(line));
        } else if (line == "restart") {
            const unsigned short port = server->port();
            server->stopServer();
            server = startedServer(sitePath, port);
        }
    }
    server->stopServer();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: velmora_e2e_site NOTES-FOLDER WORK-FOLDER\n";
        return 2;
    }
    try {
        serveUntilInputCloses(generatedSite(copiedNotes(argv[1], argv[2])));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "velmora_e2e_site: " << error.what() << '\n';
        return 1;
    }
}
