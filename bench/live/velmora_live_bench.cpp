// SPDX-License-Identifier: MIT
// The live preview without a window: generates the site of a notes folder, serves it with the
// preview server and keeps it following its notes, as the window does from "Preview" on.
// Usage: velmora_live_bench NOTES_FOLDER PORT
// Prints, besides the log, one line per update once its last file is renamed into place:
//   updated <CLOCK_MONOTONIC nanoseconds> <site paths>
// so a script that writes a note can time the whole way to the regenerated site.

#include <QCoreApplication>
#include <QObject>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "descriptor_limit.h"
#include "folder_data.h"
#include "live_preview.h"
#include "site.h"
#include "web_server.h"

namespace {

long long monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void printUpdated(const std::vector<std::string>& paths) {
    std::string line = "updated " + std::to_string(monotonicNanoseconds());
    for (const std::string& path : paths)
        line += " " + path;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Heap bytes in use: what the live state adds is the difference around its first look.
std::size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

std::string generate(const std::string& notes) {
    velmora::FolderData data;
    data.markdownFolder = notes;
    velmora::loadMarkdownFiles(data);
    const velmora::GenerateReport report = velmora::runGenerateSite(data);
    if (!report.error.empty())
        throw std::runtime_error(report.error);
    std::printf("%s\n", report.message.c_str());
    return report.siteFolder;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NOTES_FOLDER PORT\n", argv[0]);
        return 2;
    }
    velmora::raiseOpenFileLimit(); // as the application does at start
    QCoreApplication app(argc, argv);
    try {
        const std::string site = generate(argv[1]);
        velmora::WebServer server(static_cast<unsigned short>(std::stoi(argv[2])),
                                  [](const std::string&) {});
        server.startServer(site);
        const std::size_t heapBefore = heapInUse();
        velmora::LivePreview live([&server](std::vector<std::string> paths) {
            printUpdated(paths);
            server.announceChanges(std::move(paths));
        });
        bool ready = false;
        QObject::connect(&live, &velmora::LivePreview::updateFinished, [&] {
            if (ready)
                return;
            ready = true;
            std::printf("ready; live state heap: %zu bytes\n", heapInUse() - heapBefore);
            std::fflush(stdout);
        });
        QObject::connect(&live, &velmora::LivePreview::messageRequested, [](const QString& text) {
            std::printf("message: %s\n", text.toLocal8Bit().constData());
            std::fflush(stdout);
        });
        live.start(site);
        return QCoreApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora_live_bench: %s\n", error.what());
        return 1;
    }
}
