// SPDX-License-Identifier: MIT
// Times LiveSite::update after one note's change, in place or by rename, the part of a live
// regeneration that follows the watcher's report: a listing where the folder's entries changed,
// one read and render, the page, the index text and the renames. For each size, a folder of
// that many notes copied from a corpus gets its site generated and checked once; then one note
// after another is edited. Then the parts that grow with the notes, each alone: the listing,
// reading and hashing every note, and the floor of the index write (its size written and
// renamed into place).
//
//   velmora_live_site_bench CORPUS_FOLDER [COUNT...]     (default counts 100 1000 10000)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

#include "file_io.h"
#include "folder_data.h"
#include "live_site.h"
#include "log.h"
#include "path_segments.h"
#include "render_ahead.h"
#include "site.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int edits = 20;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Copies the first `count` notes of the corpus, in its listing order, into a fresh folder.
std::string copyNotes(const std::vector<std::string>& corpus, std::size_t count) {
    const std::string folder =
        std::filesystem::temp_directory_path() / ("velmora-live-" + std::to_string(count));
    std::filesystem::remove_all(folder);
    const std::string notes = folder + "/Notes";
    std::filesystem::create_directories(notes);
    for (std::size_t i = 0; i < count; ++i)
        std::filesystem::copy_file(corpus.at(i),
                                   notes + "/" + std::string(velmora::fileNameOf(corpus[i])));
    return notes;
}

// An edit at the end of a long note leaves its excerpt, so only its page changes; one at the
// start changes the index too.
void editInPlace(const std::string& note, int round, bool atStart) {
    if (atStart) {
        const std::string text = velmora::readFile(note);
        std::ofstream(note, std::ios::trunc) << "Edited in round " << round << ". " << text;
    } else {
        std::ofstream(note, std::ios::app) << "\nEdited in round " << round << ".\n";
    }
}

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

// An editor's save by rename: the new text in a temporary file, renamed over the note. The
// folder's entries change, so the update lists it again.
void editByRename(const std::string& note, int round) {
    const std::string temporary = note + ".new";
    std::filesystem::copy_file(note, temporary);
    std::ofstream(temporary, std::ios::app) << "\nEdited in round " << round << ".\n";
    std::filesystem::rename(temporary, note);
}

enum class Edit { atEnd, atStart, byRename };

const char* nameOf(Edit edit) {
    switch (edit) {
    case Edit::atEnd:
        return "in place at the end";
    case Edit::atStart:
        return "in place at the start";
    case Edit::byRename:
        return "by rename at the end";
    }
    return "";
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void timeEdits(velmora::LiveSite& live, const std::vector<std::string>& notes, Edit edit) {
    std::vector<double> times;
    std::size_t written = 0;
    for (int round = 0; round < edits; ++round) {
        const std::string& note = notes[(round * 7919 + static_cast<int>(edit)) % notes.size()];
        const auto start = Clock::now();
        if (edit == Edit::byRename)
            editByRename(note, round);
        else
            editInPlace(note, round, edit == Edit::atStart);
        const velmora::LiveUpdate update = live.update({std::string(velmora::fileNameOf(note))},
                                                       false, {}, edit == Edit::byRename);
        times.push_back(millisecondsSince(start));
        written += update.writtenPaths.size();
    }
    std::printf("        edit %-22s: write to last rename median %.2f ms, worst %.2f ms "
                "(%d edits, %zu files written)\n",
                nameOf(edit), median(times), *std::max_element(times.begin(), times.end()), edits,
                written);
}

// The parts of an update that grow with the number of notes, each alone: listing the folder,
// reading and hashing every note (what a look at everything costs before any render), and the
// index write's floor on this disk, a file of its size written and renamed into place.
void timeParts(const std::string& notes, const std::string& siteFolder) {
    std::vector<double> listing;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        velmora::listMarkdownNames(notes);
        listing.push_back(millisecondsSince(start));
    }
    auto start = Clock::now();
    std::uint64_t hashes = 0;
    for (const std::string& note : velmora::listMarkdownFiles(notes))
        hashes ^= velmora::hashOfBytes(velmora::readFile(note));
    const double hashing = millisecondsSince(start);
    const std::string index = velmora::readFile(siteFolder + "/index.html");
    std::vector<double> writes;
    for (int round = 0; round < 5; ++round) {
        start = Clock::now();
        velmora::replaceFile(siteFolder + "/index-floor.html", index);
        writes.push_back(millisecondsSince(start));
    }
    std::filesystem::remove(siteFolder + "/index-floor.html");
    std::printf("        listing %.2f ms; reading and hashing every note %.0f ms (%llx); index "
                "of %.1f MiB written and renamed %.2f ms (medians of 5)\n",
                median(listing), hashing, static_cast<unsigned long long>(hashes & 0xf),
                static_cast<double>(index.size()) / (1 << 20), median(writes));
}

void measure(const std::vector<std::string>& corpus, std::size_t count) {
    const std::string notes = copyNotes(corpus, count);
    velmora::FolderData data{.markdownFolder = notes};
    velmora::loadMarkdownFiles(data);
    velmora::generateSite(data);
    const std::size_t heapBefore = heapInUse();
    velmora::LiveSite live(data.siteFolder);
    auto start = Clock::now();
    live.update({}, true);
    const double first = millisecondsSince(start);
    const std::size_t liveState = heapInUse() - heapBefore;

    std::printf("%6zu notes: first update %.0f ms, live state %.1f MiB\n", count, first,
                static_cast<double>(liveState) / (1 << 20));
    for (const Edit edit : {Edit::atEnd, Edit::atStart, Edit::byRename})
        timeEdits(live, data.markdownFiles, edit);
    timeParts(notes, data.siteFolder);
    std::filesystem::remove_all(std::filesystem::path(notes).parent_path());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER [COUNT...]\n", argv[0]);
        return 2;
    }
    try {
        velmora::ScopedLogSink quiet([](std::string_view) {});
        const std::vector<std::string> corpus = velmora::listMarkdownFiles(argv[1]);
        std::vector<std::size_t> counts;
        for (int i = 2; i < argc; ++i)
            counts.push_back(std::stoul(argv[i]));
        if (counts.empty())
            counts = {100, 1000, 10000};
        for (const std::size_t count : counts)
            measure(corpus, count);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
