// SPDX-License-Identifier: MIT
// What opening a requested file costs: a plain open (what the server did before it refused links
// out of the site) against the server's open that follows no link (openat2), and against the open
// through a link inside the site (looked up, its real path read, reopened). Each is timed with the
// fstat and close every request has as well, then whole requests through handleRequest.
// Usage: velmora_open_cost [ROUNDS]

#include "request_handler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;

// Nanoseconds per call of `step`, the best of five runs of `rounds` calls.
double nanosecondsPer(long rounds, const std::function<void()>& step) {
    double best = 1e18;
    for (int run = 0; run < 5; ++run) {
        const auto began = std::chrono::steady_clock::now();
        for (long i = 0; i < rounds; ++i)
            step();
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - began;
        best = std::min(best, took.count() / static_cast<double>(rounds));
    }
    return best;
}

void statAndClose(int fd) {
    if (fd < 0) {
        std::perror("open");
        std::exit(1);
    }
    struct stat info{};
    ::fstat(fd, &info);
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 200'000;
    char pattern[] = "/tmp/velmora-open-XXXXXX";
    const std::string site = fs::canonical(::mkdtemp(pattern)).string();
    fs::create_directories(site + "/pages");
    std::ofstream(site + "/pages/hello-world.html") << "<p>hello</p>";
    fs::create_symlink(site + "/pages/hello-world.html", site + "/pages/link.html");
    const std::string page = site + "/pages/hello-world.html";
    const std::string link = site + "/pages/link.html";
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

    const double plain = nanosecondsPer(rounds, [&] { statAndClose(::open(page.c_str(), flags)); });
    const double noLinks = nanosecondsPer(rounds, [&] {
        open_how how{};
        how.flags = flags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        statAndClose(
            static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, page.c_str(), &how, sizeof how)));
    });
    const double plainLink =
        nanosecondsPer(rounds, [&] { statAndClose(::open(link.c_str(), flags)); });

    const auto request = [](const std::string& target) {
        velmora::Request request{http::verb::get, target, 11};
        request.set(http::field::host, "localhost");
        return request;
    };
    const velmora::Request direct = request("/pages/hello-world.html");
    const velmora::Request linked = request("/pages/link.html");
    const double served = nanosecondsPer(rounds, [&] { velmora::handleRequest(direct, site); });
    const double servedLink = nanosecondsPer(rounds, [&] { velmora::handleRequest(linked, site); });

    std::printf("per call, best of 5 x %ld (open + fstat + close):\n", rounds);
    std::printf("  plain open                       %7.0f ns\n", plain);
    std::printf("  openat2 without links            %7.0f ns  (%+.0f%%)\n", noLinks,
                100 * (noLinks / plain - 1));
    std::printf("  plain open through a link        %7.0f ns\n", plainLink);
    std::printf("whole request (handleRequest, GET of a 12-byte page):\n");
    std::printf("  no link on the way               %7.0f ns\n", served);
    std::printf("  through a link inside the site   %7.0f ns\n", servedLink);
    fs::remove_all(site);
    return 0;
}
