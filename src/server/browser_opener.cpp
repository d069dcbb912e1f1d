#include "process_launch.h"
#include "web_server.h"

#include "log.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace velmora {
namespace {

// On Debian "open" is a virtual-terminal tool, not a URL opener.
#ifdef __APPLE__
constexpr const char* urlOpener = "open";
#else
constexpr const char* urlOpener = "xdg-open";
#endif

void reapInBackground(pid_t child) {
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

pid_t launchDetached(const std::string& program, const std::string& argument) {
    std::string programCopy = program;
    std::string argumentCopy = argument;
    char* argv[] = {programCopy.data(), argumentCopy.data(), nullptr};
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "Cannot start " + program);
    reapInBackground(child);
    return child;
}

void openBrowser(const std::string& url) {
    try {
        launchDetached(urlOpener, url);
    } catch (const std::exception& error) {
        logLine(std::string("Could not open browser: ") + error.what());
    }
}

} // namespace velmora
