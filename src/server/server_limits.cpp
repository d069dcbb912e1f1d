// SPDX-License-Identifier: MIT
#include "server_limits.h"

#include "descriptor_limit.h"

#include <algorithm>
#include <cstdint>

namespace velmora {

std::chrono::milliseconds sweepInterval(const ServerLimits& limits) {
    const auto shortest =
        std::min({limits.idleTimeout, limits.requestTimeout, limits.writeTimeout});
    return std::clamp(shortest / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(1000));
}

std::size_t connectionCap(const ServerLimits& limits) {
    return std::max<std::size_t>(1, std::min(limits.maxConnections, openFileLimit(SIZE_MAX) / 2));
}

} // namespace velmora
