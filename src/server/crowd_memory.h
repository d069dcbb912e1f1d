// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace velmora {

// Tells when the memory a crowd of connections used can go back to the system. Each connection
// holds buffers of its own (its request, a chunk of the file it is sent); the allocator keeps
// such blocks for reuse when they are freed, so without this a burst of slow clients would leave
// the application larger for the rest of its run. Any crowd counts, however small: the allocator
// does not give back memory of many small blocks by itself, and the request costs little next
// to a connection's. Touched only on the server's own thread.
class CrowdMemory {
  public:
    // Called whenever the number of connections changes; true when the count has fallen to a
    // quarter of its height since the last time it said so, which is then the new height.
    bool countChanged(std::size_t connections);

  private:
    std::size_t height_ = 0;
};

// Asks the allocator to return the memory it holds free (glibc keeps it in its arenas otherwise;
// macOS's allocator is asked for relief). Does nothing where there is no such request.
void returnFreeMemory();

} // namespace velmora
