// SPDX-License-Identifier: MIT
#include "server_limits.h"

#include "descriptor_limit.h"

#include <algorithm>
#include <cstdint>

namespace velmora {

std::size_t connectionCap(const ServerLimits& limits) {
    return std::max<std::size_t>(1, std::min(limits.maxConnections, openFileLimit(SIZE_MAX) / 2));
}

} // namespace velmora
