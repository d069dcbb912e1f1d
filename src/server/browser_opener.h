// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace velmora {

// Asks the system to show `url`; must return at once.
using BrowserOpener = std::function<void(const std::string& url)>;

// The platform's opener (`open` on macOS, `xdg-open` elsewhere), started detached without a
// shell by launchDetached. Throws when it cannot be started; WebServer logs that as "Could not
// open browser: " with the reason, whichever opener it was given.
void openBrowser(const std::string& url);

// Starts `program` (looked up on PATH) with `argument` as its one argument, no shell involved,
// in this process's environment. Returns at once with the child's id; a detached thread reaps
// it by that id alone, so it never lingers as a zombie and no other child's status is taken.
// Throws std::system_error with the system's reason when the program cannot be started.
pid_t launchDetached(const std::string& program, const std::string& argument);

} // namespace velmora
