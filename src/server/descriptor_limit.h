// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace velmora {

// Raises this process's soft limit of open descriptors to its hard limit, so that many
// connections and the files they are sent do not run out at the usual low default. Called once
// at start; a system that refuses leaves the limit as it was.
void raiseOpenFileLimit();

// The current soft limit of open descriptors, or `fallback` when the system does not tell.
std::size_t openFileLimit(std::size_t fallback);

} // namespace velmora
