// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "file_io.h"

namespace velmora {

// What one note of a served site was found to be when the preview started: the bytes it was
// read from (by their hash), its slug, its index entry, and whether the page of its slug on
// disk is the one it renders. `rendered` is false for a note that could not be read or
// converted; such a note holds nothing else.
struct WarmNote {
    std::string name;
    std::string slug;
    std::uint64_t sourceHash = 0;
    std::string entry;
    bool rendered = false;
    bool pageMatches = false;
};

// Every note of a site's notes folder in listing order, as a warm-up found them, the site
// and pages folders it compared the pages in, and whether the site had its index then.
struct WarmState {
    std::vector<WarmNote> notes;
    std::optional<FileIdentity> site;
    std::optional<FileIdentity> pages;
    bool indexSeen = false;
};

// Told after each note the warm-up has looked at, on the thread that runs it.
using WarmUpProgress = std::function<void(std::size_t done, std::size_t total)>;

// Told the notes folder's names in listing order once they are listed, before any note is read,
// on the thread that runs the warm-up.
using WarmUpListed = std::function<void(const std::vector<std::string>& names)>;

// Holds a running warm-up back for a while. A save made during it, and the tab that reloads to
// show it, would otherwise share the machine with the reading of every note, which slows them
// down by far more than its lowered priority suggests: at a hundred thousand notes on two cores,
// the first save's tab took up to hundreds of milliseconds longer to show it.
class WarmUpPause {
  public:
    // Holds the warm-up for `span` from now. Not during a hold, which is not lengthened, nor for
    // as long after one: saves in quick succession cannot hold the warm-up back for good, and
    // the index, which waits for it, follows. Any thread.
    void holdFor(std::chrono::steady_clock::duration span);
    // Returns once no hold is left, or at once when `stop` is requested. The warm-up's thread,
    // between notes.
    void waitOut(std::stop_token stop);

  private:
    std::mutex mutex_;
    std::condition_variable_any stopped_;
    std::chrono::steady_clock::time_point end_{};  // of the last hold
    std::chrono::steady_clock::time_point free_{}; // until when no hold is granted
};

// Reads, hashes and renders every note of the site's notes folder and compares each page with
// the disk, writing nothing: it may run beside the live updates of the same site, and the
// threads it starts run behind every other (lowerThisThreadsPriority). A note that
// fails is recorded as not rendered. Throws UpdateStopped once `stop` is requested, within one
// note's work; FileError when the notes folder cannot be listed.
WarmState warmUpLiveState(const std::string& siteFolder, std::stop_token stop,
                          const WarmUpProgress& progress = {}, const WarmUpListed& listed = {});

} // namespace velmora
