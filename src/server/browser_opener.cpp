// SPDX-License-Identifier: MIT
#include "browser_opener.h"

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

// Waits for this one child only, so children started elsewhere in the process (a toolkit's own
// processes, say) keep their exit status for whoever waits for them.
void reapInBackground(pid_t child) {
    try {
        std::thread([child] {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the opener still runs; its exit entry stays until the app ends.
    }
}

// Everything but standard input, output and error stays behind. The opener may become a
// long-lived browser process; holding a copy of the listening socket, it would keep the port
// bound after the server stopped.
class SpawnSettings {
  public:
    SpawnSettings() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
#if defined(__APPLE__)
        for (int fd = 0; fd <= 2; ++fd)
            ::posix_spawn_file_actions_addinherit_np(&actions_, fd);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_CLOEXEC_DEFAULT);
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
    }
    ~SpawnSettings() {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

} // namespace

void openBrowser(const std::string& url) {
    launchDetached(urlOpener, url);
}

pid_t launchDetached(const std::string& program, const std::string& argument) {
    std::string programCopy = program;
    std::string argumentCopy = argument;
    char* argv[] = {programCopy.data(), argumentCopy.data(), nullptr};
    const SpawnSettings settings;
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, program.c_str(), settings.actions(),
                                     settings.attributes(), argv, environ);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "Cannot start " + program);
    reapInBackground(child);
    return child;
}

} // namespace velmora
