// SPDX-License-Identifier: MIT
#include "frame_progress.h"

#include <algorithm>

namespace velmora {

void FrameProgress::begin() {
    set(0);
    // Reset without `shownChanged`; listeners first hear of a nonzero count.
    shown_ = 0;
    start();
}

void FrameProgress::end() {
    stop();
    // A count stored since the last frame would otherwise stay unshown.
    publish();
}

void FrameProgress::publish() {
    const std::size_t latest = latest_.load(std::memory_order_relaxed);
    if (latest == shown_)
        return;
    shown_ = latest;
    emit shownChanged();
}

int steppedProgress(int written, int total, int steps) {
    if (written >= total)
        return total;
    // Rounded up to keep within `steps` moves: 45 pages in 20 steps move by 3, so 10 written give
    // 9.
    const int step = std::max(1, (total + steps - 1) / steps);
    return written / step * step;
}

} // namespace velmora
