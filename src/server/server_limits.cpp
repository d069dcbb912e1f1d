// SPDX-License-Identifier: MIT
#include "server_limits.h"

#include "descriptor_limit.h"
#include "live_channel.h"

#include <algorithm>
#include <cstdint>

namespace velmora {
namespace {

// Held whatever the crowd: the listening socket, a client accepted and held until a place frees,
// and the page whose version a live channel compares (one at a time, on the server's thread).
constexpr std::size_t fixedDescriptors = 3;

// The live channels' sockets: those open and as many being turned away (live_channel.h).
constexpr std::size_t liveChannelDescriptors = 2 * maxLiveChannels;

// Sockets beyond the cap: the refusal places and the connections lingering after a 503 or 408.
std::size_t socketsBeyondTheCap(const ServerLimits& limits) {
    return 2 * limits.maxRefused;
}

} // namespace

// One budget for every descriptor the server may hold, out of the process's open-file limit less
// what the rest of the application keeps (applicationDescriptors):
//
//   limit - applicationDescriptors >= fixedDescriptors + liveChannelDescriptors
//                                      + 2 * maxRefused + 2 * cap
//
// A connection within the cap holds its socket and the file it is sent, so it counts twice; a
// refused one never opens a file. Live channels sit outside the connection table but not outside
// this budget. So no mix of slow readers, slow senders, refusals and channels reaches the limit.
std::size_t connectionCap(const ServerLimits& limits) {
    const std::size_t descriptors = openFileLimit(SIZE_MAX);
    const std::size_t heldElsewhere = applicationDescriptors + fixedDescriptors +
                                      liveChannelDescriptors + socketsBeyondTheCap(limits);
    const std::size_t forConnections =
        descriptors > heldElsewhere ? descriptors - heldElsewhere : 0;
    return std::max<std::size_t>(1, std::min(limits.maxConnections, forConnections / 2));
}

std::size_t socketCap(const ServerLimits& limits) {
    return connectionCap(limits) + socketsBeyondTheCap(limits);
}

} // namespace velmora
