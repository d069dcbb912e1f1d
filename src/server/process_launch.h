// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <sys/types.h>

namespace velmora {

// Starts `program` (looked up on PATH) with `argument` as its one argument, no shell involved,
// in this process's environment. Returns at once with the child's id; a detached thread reaps
// it by that id alone, so it never lingers as a zombie and no other child's status is taken.
// Throws std::system_error with the system's reason when the program cannot be started.
pid_t launchDetached(const std::string& program, const std::string& argument);

} // namespace velmora
