// SPDX-License-Identifier: MIT
#include "change_batcher.h"

#include <algorithm>

namespace velmora {

ChangeBatcher::ChangeBatcher(std::chrono::milliseconds quiet, std::chrono::milliseconds longest,
                             QObject* parent)
    : QObject(parent), quiet_(quiet), longest_(longest) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ChangeBatcher::batchReady);
}

void ChangeBatcher::addNames(const QByteArrayList& names, bool entriesChanged) {
    for (const QByteArray& name : names)
        names_.insert(name);
    entriesChanged_ = entriesChanged_ || entriesChanged;
    noteReport();
}

void ChangeBatcher::addEverything() {
    everything_ = true;
    noteReport();
}

void ChangeBatcher::noteReport() {
    // Only a batch's first report starts this clock; restarting it would let steady reports
    // postpone the batch past the longest wait.
    if (!sinceFirst_.isValid())
        sinceFirst_.start();
    sinceLast_.start();
    // During work only the clocks run, and workDone arms the timer.
    if (!working_)
        arm();
}

// Due when reports have been quiet long enough, or when the first one has waited longest.
void ChangeBatcher::arm() {
    const auto quietLeft = quiet_.count() - sinceLast_.elapsed();
    const auto longestLeft = longest_.count() - sinceFirst_.elapsed();
    // With 10 and 50 ms, a report 45 ms after the first leaves min(10, 5) = 5 ms. Time spent
    // waiting for work can make this negative, hence the floor of 0.
    const auto due = std::max<qint64>(0, std::min(quietLeft, longestLeft));
    timer_.start(std::chrono::milliseconds(due));
}

ChangeBatcher::Batch ChangeBatcher::take() {
    Batch batch{QByteArrayList(names_.cbegin(), names_.cend()), entriesChanged_, everything_};
    // Must follow the copy above, since it empties the names and flags.
    clear();
    working_ = true;
    return batch;
}

void ChangeBatcher::workDone() {
    working_ = false;
    if (hasPending())
        arm();
}

// Leaves working_ alone, so work in progress still ends with workDone.
void ChangeBatcher::clear() {
    timer_.stop();
    names_.clear();
    entriesChanged_ = false;
    everything_ = false;
    sinceFirst_.invalidate();
    sinceLast_.invalidate();
}

} // namespace velmora
