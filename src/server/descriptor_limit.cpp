// SPDX-License-Identifier: MIT
#include "descriptor_limit.h"

#include <sys/resource.h>

#ifdef __APPLE__
#include <sys/syslimits.h>
#endif

namespace velmora {

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    const rlim_t wanted = limit.rlim_max;
    limit.rlim_cur = wanted;
#ifdef __APPLE__
    // macOS reports an unlimited hard limit but refuses any soft limit above OPEN_MAX.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 && wanted > OPEN_MAX) {
        limit.rlim_cur = OPEN_MAX;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
#else
    ::setrlimit(RLIMIT_NOFILE, &limit);
#endif
}

std::size_t openFileLimit(std::size_t fallback) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return fallback;
    return static_cast<std::size_t>(limit.rlim_cur);
}

} // namespace velmora
