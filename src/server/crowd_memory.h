// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace velmora {

// Gives the memory a crowd of connections used back to the system once most of them are gone.
// Each connection sending a file holds a chunk buffer of its own; the allocator keeps such
// blocks for reuse when they are freed, so without this a burst of slow clients would leave the
// application larger for the rest of its run. Touched only on the server's own thread.
class CrowdMemory {
  public:
    // Below this many connections at once there is no crowd, and nothing worth handing back.
    static constexpr std::size_t crowdSize = 64;

    // Called whenever the number of connections changes; hands the free memory back when the
    // count has fallen to a quarter of its height since the last time.
    void countChanged(std::size_t connections);

  private:
    std::size_t height_ = 0;
};

// Asks the allocator to return the memory it holds free (glibc keeps it in its arenas otherwise;
// macOS's allocator is asked for relief). Does nothing where there is no such request.
void returnFreeMemory();

} // namespace velmora
