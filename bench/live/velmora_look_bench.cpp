// SPDX-License-Identifier: MIT
// What one look at a notes folder and its site costs, where the live preview follows by looks.
// Usage: velmora_look_bench NOTES_FOLDER [SITE_FOLDER] [LOOKS]
// Prints the first look's time, then for LOOKS later looks (20 unless given) the median and
// worst time and processor time of one, the pause the default pace takes after such a look, and
// the share of one core that looking then costs.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "folder_look.h"
#include "folder_watcher.h"

namespace {

using Seconds = std::chrono::duration<double>;

double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s NOTES_FOLDER [SITE_FOLDER] [LOOKS]\n", argv[0]);
        return 2;
    }
    try {
        const std::string notes = argv[1];
        const std::string site = argc > 2 ? argv[2] : "";
        const int looks = argc > 3 ? std::stoi(argv[3]) : 20;
        auto began = std::chrono::steady_clock::now();
        velmora::FolderLook look(notes, site);
        const double first = Seconds(std::chrono::steady_clock::now() - began).count();
        std::printf("%zu notes; first look %.1f ms\n", look.noteCount(), first * 1e3);
        std::vector<double> took, processor;
        for (int i = 0; i < looks; ++i) {
            const double processorBefore = processorSeconds();
            began = std::chrono::steady_clock::now();
            look.lookAgain();
            took.push_back(Seconds(std::chrono::steady_clock::now() - began).count());
            processor.push_back(processorSeconds() - processorBefore);
        }
        const velmora::LookingPace pace;
        const double pause =
            std::max(Seconds(pace.least).count(), median(processor) * pace.costShare);
        std::printf("look: median %.1f ms (processor %.1f ms), worst %.1f ms; pause %.2f s; "
                    "%.2f%% of a core\n",
                    median(took) * 1e3, median(processor) * 1e3,
                    *std::ranges::max_element(took) * 1e3, pause,
                    100 * median(processor) / (pause + median(took)));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora_look_bench: %s\n", error.what());
        return 1;
    }
}
