// SPDX-License-Identifier: MIT
// Times the "Generate Site" sequence on a notes folder against the floor of the work it
// cannot avoid: reading every note, one pass of the Markdown converter over each, and
// writing as many bytes into as many files, in a fresh folder. Also times the folder listing and
// reports peak memory.
//
//   velmora_generate_bench NOTES_FOLDER [ROUNDS]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <md4c-html.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "file_io.h"
#include "folder_data.h"
#include "log.h"
#include "note_names.h"
#include "site.h"
#include "worker_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct SiteSize {
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
};

SiteSize sizeOf(const std::string& siteFolder) {
    SiteSize size;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(siteFolder)) {
        if (entry.is_regular_file()) {
            ++size.files;
            size.bytes += entry.file_size();
        }
    }
    return size;
}

std::size_t pageCount = 0;

// Every timed run starts on a settled file system. Without this, a run would share the disk
// and the journal with the write-back of the one before and with the freeing of the folder it
// just removed (the root file system here discards freed blocks), and which of the two sides
// paid for that would depend on their order.
void settleFileSystem() {
    ::sync();
}

// With `fresh`, the site folder is removed first, so pages are created as the floor's files
// are; without it, every page replaces the one of the previous run. The notes are listed
// before the clock starts: the window lists them when the folder is named, not when
// "Generate Site" is pressed, and the listing is timed on its own.
double timeGenerate(const std::string& folder, const std::string& siteFolder, bool fresh) {
    if (fresh)
        std::filesystem::remove_all(siteFolder);
    velmora::FolderData data{.markdownFolder = folder};
    velmora::loadMarkdownFiles(data);
    settleFileSystem();
    const auto start = Clock::now();
    const velmora::GenerateOutcome outcome = velmora::generateSite(data);
    const double seconds = secondsSince(start);
    pageCount = data.markdownFiles.size();
    if (!outcome.siteBuilt)
        throw std::runtime_error(outcome.message);
    return seconds;
}

void discardHtml(const MD_CHAR*, MD_SIZE, void*) {}

// The floor's work for one note: read it and make one pass of the converter over it.
void readAndConvert(const std::string& note) {
    const std::string text = velmora::readFile(note);
    md_html(text.data(), static_cast<MD_SIZE>(text.size()), discardHtml, nullptr,
            MD_DIALECT_COMMONMARK, 0);
}

void writeScratchFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write " + path);
    ::close(fd);
}

// The unavoidable work: every note read, parsed once, and the site's bytes written.
// With `fresh`, the files are created in a new folder; without it, each replaces the
// content of the file of the previous run.
double timeFloor(const std::vector<std::string>& notes, const SiteSize& site,
                 const std::string& scratch, bool fresh) {
    if (fresh)
        std::filesystem::remove_all(scratch);
    std::filesystem::create_directory(scratch);
    const std::string chunk(site.bytes / site.files, 'x');
    settleFileSystem();
    const auto start = Clock::now();
    for (const std::string& note : notes)
        readAndConvert(note);
    for (std::size_t i = 0; i < site.files; ++i)
        writeScratchFile(scratch + "/" + std::to_string(i), chunk);
    return secondsSince(start);
}

// The same work spread over every CPU the process may use, each thread taking the next note
// (read, parse) and the next file (write): the limit a parallel generation can reach here.
double timeFloorOnAllCpus(const std::vector<std::string>& notes, const SiteSize& site,
                          const std::string& scratch) {
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directory(scratch);
    const std::string chunk(site.bytes / site.files, 'x');
    std::atomic<std::size_t> next{0};
    const std::size_t count = std::max(notes.size(), site.files);
    const auto work = [&] {
        for (std::size_t i; (i = next++) < count;) {
            if (i < notes.size())
                readAndConvert(notes[i]);
            if (i < site.files)
                writeScratchFile(scratch + "/" + std::to_string(i), chunk);
        }
    };
    settleFileSystem();
    const auto start = Clock::now();
    {
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < velmora::usableCpuCount(); ++k)
            helpers.emplace_back(work);
        work();
    }
    return secondsSince(start);
}

double timeListing(const std::string& folder) {
    std::vector<double> runs;
    for (int i = 0; i < 21; ++i) {
        const auto start = Clock::now();
        const auto files = velmora::listMarkdownFiles(folder);
        runs.push_back(secondsSince(start));
    }
    return median(runs);
}

long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int run(const std::string& folder, int rounds) {
    std::size_t logLines = 0;
    velmora::ScopedLogSink quiet([&](std::string_view) { ++logLines; });

    const double listing = timeListing(folder);
    velmora::FolderData data{.markdownFolder = folder};
    velmora::loadMarkdownFiles(data);
    const std::string site = data.markdownFolder + "/" + velmora::folderNameOf(folder) + " site";

    std::vector<double> generateRuns{timeGenerate(folder, site, true)};
    const long peakAfterGenerate = peakResidentKiB();
    const SiteSize size = sizeOf(site);
    const std::string scratch = std::filesystem::temp_directory_path() / "velmora-floor";
    std::vector<double> floorRuns{timeFloor(data.markdownFiles, size, scratch, true)};
    std::vector<double> parallelFloorRuns{timeFloorOnAllCpus(data.markdownFiles, size, scratch)};
    for (int i = 1; i < rounds; ++i) {
        generateRuns.push_back(timeGenerate(folder, site, true));
        floorRuns.push_back(timeFloor(data.markdownFiles, size, scratch, true));
        parallelFloorRuns.push_back(timeFloorOnAllCpus(data.markdownFiles, size, scratch));
    }
    std::vector<double> regenerateRuns, refloorRuns;
    for (int i = 0; i < rounds; ++i) {
        regenerateRuns.push_back(timeGenerate(folder, site, false));
        refloorRuns.push_back(timeFloor(data.markdownFiles, size, scratch, false));
    }
    std::filesystem::remove_all(scratch);

    const double generate = median(generateRuns);
    const double floor = median(floorRuns);
    std::printf("notes listed:      %zu (listing median of 21: %.2f ms)\n",
                data.markdownFiles.size(), listing * 1000);
    std::printf("pages:             %zu, site files %zu, %.1f MB written\n", pageCount, size.files,
                static_cast<double>(size.bytes) / 1e6);
    std::printf("generate, fresh site     (median of %d): %.3f s\n", rounds, generate);
    std::printf("floor, fresh folder      (median of %d): %.3f s\n", rounds, floor);
    std::printf("ratio generate/floor:                   %.2f\n", generate / floor);
    const double parallelFloor = median(parallelFloorRuns);
    std::printf(
        "floor on %zu CPUs         (median of %d): %.3f s, %.2f of the floor (the limit here)\n",
        velmora::usableCpuCount(), rounds, parallelFloor, parallelFloor / floor);
    const double regenerate = median(regenerateRuns);
    const double refloor = median(refloorRuns);
    std::printf("generate over last site  (median of %d): %.3f s\n", rounds, regenerate);
    std::printf("floor over last files    (median of %d): %.3f s\n", rounds, refloor);
    std::printf("ratio generate/floor:                   %.2f\n", regenerate / refloor);
    std::printf("peak resident memory after the first generation: %.1f MiB\n",
                static_cast<double>(peakAfterGenerate) / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s NOTES_FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    try {
        return run(argv[1], argc == 3 ? std::max(1, std::atoi(argv[2])) : 3);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
