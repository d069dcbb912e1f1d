// SPDX-License-Identifier: MIT
#include "looking_watcher.h"

#include <QByteArrayList>

#include <time.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "folder_look.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::steady_clock;

// Runs the folder looks on the PacedLooks thread and turns what they find into signals on this
// object's thread. The first look builds the FolderLook and reports only that following began;
// each later one compares against it and delivers a Found when something changed. Every look also
// returns the pause before the next, and a folder that is gone ends them.
nanoseconds threadProcessorTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

// What one look cost: the time it took, and the processor time of it.
struct Cost {
    nanoseconds processor;
    steady_clock::duration took;
};

template <typename Work> Cost timed(const Work& work) {
    const nanoseconds processorBefore = threadProcessorTime();
    const steady_clock::time_point before = steady_clock::now();
    work();
    return {threadProcessorTime() - processorBefore, steady_clock::now() - before};
}

// Scales with processor time, not elapsed time, so waiting on a slow mount does not lengthen the
// pause. With a costShare of 50, 2.1 ms of processor time gives 105 ms, or `least` if that is
// longer.
milliseconds pauseAfter(const Cost& cost, const LookingPace& pace) {
    if (pace.whenAsked)
        return PacedLooks::whenAsked;
    return std::max(pace.least, std::chrono::ceil<milliseconds>(cost.processor * pace.costShare));
}

QByteArrayList namesOf(const std::vector<std::string>& names) {
    QByteArrayList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names)
        list.append(QByteArray::fromStdString(name));
    return list;
}

} // namespace

struct LookingWatcher::Found {
    QByteArrayList names;
    bool siteRemoved = false;
    bool folderGone = false;
};

LookingWatcher::LookingWatcher(const std::string& folder, const std::string& siteFolder,
                               LookingPace pace, QObject* parent)
    : FolderWatcher(parent) {
    // The state of the looks lives on their thread; only what they find crosses over.
    auto look = std::make_shared<std::optional<FolderLook>>();
    looks_ = std::make_unique<PacedLooks>(
        this,
        [this, look, folder, siteFolder,
         pace](const PacedLooks::Deliver& deliver) -> PacedLooks::Next {
            // If building the FolderLook throws, the optional stays empty, and the next turn tries
            // the first look again.
            if (!*look) {
                const Cost cost = timed([&] { look->emplace(folder, siteFolder); });
                const milliseconds pause = pauseAfter(cost, pace);
                // whenAsked is the largest milliseconds value, so adding to it would overflow; it
                // counts as zero here. A 200 ms pause after a look of 3.2 ms gives a turn of 204
                // ms.
                const milliseconds turn = (pace.whenAsked ? milliseconds(0) : pause) +
                                          std::chrono::ceil<milliseconds>(cost.took);
                deliver([this, turn] { firstLookEnded(turn); });
                return pause;
            }
            FolderLook::Changes changes;
            const Cost cost = timed([&] { changes = (*look)->lookAgain(); });
            if (changes.any()) {
                Found found{namesOf(changes.names), changes.siteRemoved, changes.folderGone};
                // The call runs later on the other thread, so it owns its Found.
                deliver([this, found = std::move(found)] { take(found); });
            }
            if (changes.folderGone)
                return std::nullopt;
            return pauseAfter(cost, pace);
        });
}

LookingWatcher::~LookingWatcher() = default;

void LookingWatcher::firstLookEnded(milliseconds turn) {
    turn_ = turn;
    followed_ = true;
    emit followingBegan();
}

// A look cannot tell a write from a rename: every name counts as a changed entry.
void LookingWatcher::take(const Found& found) {
    if (gone_)
        return;
    if (!found.names.isEmpty())
        emit namesChanged(found.names, true);
    if (found.siteRemoved)
        emit siteRemoved();
    // Comes last, so names and a site removal found by the same look are still announced; gone_
    // then silences later deliveries.
    if (found.folderGone) {
        gone_ = true;
        emit folderGone();
    }
}

} // namespace velmora
