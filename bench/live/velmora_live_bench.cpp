// SPDX-License-Identifier: MIT
// The live preview without a window: generates the site of a notes folder, serves it with the
// preview server and keeps it following its notes, as the window does from "Preview" on.
// Usage: velmora_live_bench NOTES_FOLDER PORT [looks]
// With "looks" the notes are followed as where the system has no watch to give: by looks on a
// timer alone.
// Prints, besides the log, one line per update once its last file is renamed into place:
//   updated <CLOCK_MONOTONIC nanoseconds> <site paths>
// so a script that writes a note can time the whole way to the regenerated site; "previewing"
// once the preview has started (the live state is still being made), "ready" once it is made,
// with the resident size after Generate Site, at "ready" and after every update.

#include <QCoreApplication>
#include <QObject>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "descriptor_limit.h"
#include "folder_data.h"
#include "folder_watcher.h"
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

// Resident and peak resident size of this process, in KiB, as /proc tells them.
std::string residentSize() {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string resident = "?";
    std::string peak = "?";
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string key;
        std::string value;
        fields >> key >> value;
        if (key == "VmRSS:")
            resident = value;
        else if (key == "VmHWM:")
            peak = value;
    }
    return "resident " + resident + " KiB, peak " + peak + " KiB";
}

void printLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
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
    const auto start = std::chrono::steady_clock::now();
    const velmora::GenerateReport report = velmora::runGenerateSite(data);
    if (!report.error.empty())
        throw std::runtime_error(report.error);
    printLine(report.message + " in " + std::to_string(std::lround(millisecondsSince(start))) +
              " ms; " + residentSize());
    return report.siteFolder;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::string_view(argv[3]) == "looks")) {
        std::fprintf(stderr, "usage: %s NOTES_FOLDER PORT [looks]\n", argv[0]);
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
        const auto previewed = std::chrono::steady_clock::now();
        // "ready" once every note's entry is known: the warm-up has been taken over.
        QObject::connect(&live, &velmora::LivePreview::updateFinished, [&] {
            if (ready || live.isWarmingUp())
                return;
            ready = true;
            const double warmUp = millisecondsSince(previewed);
            printLine("ready; warm-up " + std::to_string(std::lround(warmUp)) +
                      " ms; live state heap: " + std::to_string(heapInUse() - heapBefore) +
                      " bytes; " + residentSize());
        });
        QObject::connect(&live, &velmora::LivePreview::updateFinished,
                         [] { printLine("after update: " + residentSize()); });
        QObject::connect(&live, &velmora::LivePreview::messageRequested, [](const QString& text) {
            std::printf("message: %s\n", text.toLocal8Bit().constData());
            std::fflush(stdout);
        });
        QObject::connect(&live, &velmora::LivePreview::noticeRequested, [](const QString& text) {
            std::printf("notice: %s\n", text.toLocal8Bit().constData());
            std::fflush(stdout);
        });
        if (argc == 4)
            live.setWatcherMaker([](const std::string& notes, const std::string& site) {
                return velmora::watchFolder(
                    notes, site,
                    [](const std::string& folder,
                       const std::string&) -> std::unique_ptr<velmora::EventWatches> {
                        throw velmora::NoWatchLeft(folder + ": no watch asked for");
                    });
            });
        live.start(site);
        printLine("previewing");
        return QCoreApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora_live_bench: %s\n", error.what());
        return 1;
    }
}
