// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

namespace velmora {

// Asks the system to show `url`; must return at once.
using BrowserOpener = std::function<void(const std::string& url)>;

// The platform's opener (`open` on macOS, `xdg-open` elsewhere), started detached without a
// shell. Throws when it cannot be started; WebServer logs that as "Could not open browser: "
// with the reason, whichever opener it was given.
void openBrowser(const std::string& url);

} // namespace velmora
