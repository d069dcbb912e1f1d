// SPDX-License-Identifier: MIT
#include "browser_opener.h"

#include "process_launch.h"

namespace velmora {
namespace {

// On Debian "open" is a virtual-terminal tool, not a URL opener.
#ifdef __APPLE__
constexpr const char* urlOpener = "open";
#else
constexpr const char* urlOpener = "xdg-open";
#endif

} // namespace

void openBrowser(const std::string& url) {
    launchDetached(urlOpener, url);
}

} // namespace velmora
