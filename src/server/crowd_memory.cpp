// SPDX-License-Identifier: MIT
#include "crowd_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#endif

namespace velmora {

// Remembers a peak count and reports a deep fall from it once.
bool CrowdMemory::countChanged(std::size_t connections) {
    if (connections > height_) {
        height_ = connections;
        return false;
    }
    // Whole-number division: a height of 40 needs 10, a height of 3 needs 0. Equality keeps 0 at
    // height 0 quiet.
    if (connections > height_ / 4 || height_ == connections)
        return false;
    height_ = connections;
    return true;
}

void returnFreeMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#elif defined(__APPLE__)
    ::malloc_zone_pressure_relief(nullptr, 0);
#endif
}

} // namespace velmora
