// SPDX-License-Identifier: MIT
// Serves a folder with the preview server until SIGINT or SIGTERM, for load tests against it.
// Usage: velmora_serve_bench SITE_FOLDER PORT

#include "descriptor_limit.h"
#include "web_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

// Blocks the stop signals in every thread, so the waiting main thread alone receives them.
sigset_t blockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SITE_FOLDER PORT\n", argv[0]);
        return 2;
    }
    velmora::raiseOpenFileLimit(); // as the application does at start
    const sigset_t signals = blockStopSignals();
    std::vector<std::string> openedUrls;
    try {
        velmora::WebServer server(
            static_cast<unsigned short>(std::stoi(argv[2])),
            [&openedUrls](const std::string& url) { openedUrls.push_back(url); });
        server.startServer(argv[1]);
        int received = 0;
        sigwait(&signals, &received);
        server.stopServer();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora_serve_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
