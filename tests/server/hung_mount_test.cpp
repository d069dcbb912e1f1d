// SPDX-License-Identifier: MIT
// A site folder on a file system that stops answering, made real: bindfs mirrors a folder over
// FUSE, and stopping the bindfs process leaves every access that reaches it waiting, as a hung
// sshfs or NFS mount does. Stopping and destroying the server must not wait on it.
#include "fuse_mirror.h"
#include "test_support.h"
#include "wait_limit.h"
#include "web_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::canConnect;
using testkit::LogCapture;
using testkit::TempFolder;
using testkit::TestClient;
using testkit::waitUntil;
using testkit::writeBytes;

constexpr std::chrono::milliseconds patience{testkit::patience};

std::string get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

void requireFuse() {
    testkit::requireFuse();
    if (::access("/proc/self/syscall", R_OK) != 0)
        throw testkit::Unavailable("/proc/<task>/syscall is not readable: the server's thread "
                                   "cannot be seen waiting on the hung mount");
}

std::set<std::string> threadsOfThisProcess() {
    std::set<std::string> threads;
    for (const auto& entry : fs::directory_iterator("/proc/self/task"))
        threads.insert(entry.path().filename().string());
    return threads;
}

// True while `thread` waits in a call that opens a file by name: where the server's thread meets
// the site's file system first for a page it has not looked at before.
bool isOpeningAFile(const std::string& thread) {
    std::ifstream in("/proc/self/task/" + thread + "/syscall");
    long call = -1;
    if (!(in >> call))
        return false; // "running"
    std::set<long> opens = {SYS_openat};
#ifdef SYS_openat2
    opens.insert(SYS_openat2);
#endif
#ifdef SYS_open
    opens.insert(SYS_open);
#endif
    return opens.contains(call);
}

// A port nothing listens on now, for servers that must bind the same one again.
unsigned short freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("cannot find a free port: ") + std::strerror(errno));
    ::close(fd);
    return ntohs(address.sin_port);
}

ServerLimits testLimits() {
    return {.idleTimeout = 60s,
            .requestTimeout = 60s,
            .writeTimeout = 60s,
            .stopGrace = 300ms,
            .siteAnswerLimit = 300ms};
}

class HungSite : public ::testing::Test {
  protected:
    void SetUp() override {
        writeBytes(source / "waiting.html", "<p>waited for</p>");
        writeBytes(plainSite / "index.html", "<p>plain</p>");
        try {
            requireFuse();
            mirror.emplace(source, mountPoint, root / "bindfs.log");
        } catch (const testkit::Unavailable& reason) {
            GTEST_SKIP() << reason.what();
        }
    }

    // Resumed and unmounted even when the test failed, before anything waits on the server.
    void TearDown() override {
        client.reset();
        if (mirror)
            mirror->release();
    }

    std::unique_ptr<WebServer> makeServer() {
        return std::make_unique<WebServer>(port, BrowserOpener{}, testLimits());
    }

    // Serves the mirror, then hangs it while the server's thread opens a page there.
    void hangTheServerThread() {
        const std::set<std::string> before = threadsOfThisProcess();
        server->startServer(mountPoint.string());
        // The thread that looked at the folder for the start ends on its own.
        std::vector<std::string> started;
        const bool toldApart = waitUntil(
            [&] {
                started.clear();
                std::ranges::set_difference(threadsOfThisProcess(), before,
                                            std::back_inserter(started));
                return started.size() == 1;
            },
            patience);
        ASSERT_TRUE(toldApart) << "the server's thread is not told apart";
        // Nothing on the mount is opened before it hangs: closing a file there waits too.
        mirror->hang();
        client.emplace(port);
        client->send(get("/waiting.html"));
        ASSERT_TRUE(waitUntil([&] { return isOpeningAFile(started.front()); }, patience))
            << "the server's thread never reached the hung mount";
    }

    // Runs `work` on a thread of its own; true when it returns within the test's patience.
    bool returns(std::function<void()> work) {
        pending.push_back(std::async(std::launch::async, std::move(work)));
        return pending.back().wait_for(patience) == std::future_status::ready;
    }

    // A new server binds the port at once and serves on it.
    void expectAStartServesAtOnce(WebServer& fresh) {
        ASSERT_NO_THROW(fresh.startServer(plainSite.string()));
        TestClient another(port);
        another.send(get("/"));
        EXPECT_EQ(another.readResponse().body(), "<p>plain</p>");
    }

    long stopLines() const {
        const std::vector<std::string> lines = log.lines();
        return std::ranges::count(lines, std::string("Web server stopped."));
    }

    LogCapture log;
    TempFolder root;
    fs::path source = root.path() / "notes site";
    fs::path mountPoint = root.path() / "mounted site";
    fs::path plainSite = root.path() / "plain site";
    std::optional<testkit::FuseMirror> mirror;
    unsigned short port = freePort();
    std::unique_ptr<WebServer> server = makeServer();
    std::optional<TestClient> client;
    // Destroyed first: a call that never returned returns once TearDown has resumed the mount.
    std::vector<std::future<void>> pending;
};

TEST_F(HungSite, StopReturnsFreesThePortAndTheServerWindsDownWhenTheMountAnswers) {
    ASSERT_NO_FATAL_FAILURE(hangTheServerThread());

    ASSERT_TRUE(returns([this] { server->stopServer(); })) << "stopServer waited on the mount";
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(stopLines(), 1);
    EXPECT_FALSE(canConnect(port)) << "the stuck server still listens";
    expectAStartServesAtOnce(*server);

    mirror->release();
    EXPECT_EQ(client->readResponse().body(), "<p>waited for</p>");
    EXPECT_TRUE(client->waitForClose());
    EXPECT_EQ(stopLines(), 1);
}

// Preview of a site whose mount has already stopped: the start fails, says why, and leaves the
// port free for the next.
TEST_F(HungSite, StartingOnAHungSiteFailsAndSaysSo) {
    // A folder the mount has not been asked for yet: its attributes are in no cache.
    writeBytes(source / "inner" / "index.html", "<p>inner</p>");
    const std::string site = (mountPoint / "inner").string();
    mirror->hang();

    std::string error;
    ASSERT_TRUE(returns([&] {
        try {
            server->startServer(site);
        } catch (const std::runtime_error& failure) {
            error = failure.what();
        }
    })) << "startServer waited on the mount";
    EXPECT_EQ(error, "Site directory does not answer: " + site +
                         " (its file system may have stopped responding)");
    EXPECT_FALSE(server->isListening());
    expectAStartServesAtOnce(*server);
}

struct Exit {
    const char* name;
    bool stoppedFirst;
    friend void PrintTo(const Exit& exit, std::ostream* out) { *out << exit.name; }
};

class ExitWithHungSite : public HungSite, public ::testing::WithParamInterface<Exit> {};

TEST_P(ExitWithHungSite, DestroyingTheServerReturnsAndFreesThePort) {
    ASSERT_NO_FATAL_FAILURE(hangTheServerThread());
    if (GetParam().stoppedFirst) {
        ASSERT_TRUE(returns([this] { server->stopServer(); }));
    }

    ASSERT_TRUE(returns([this] { server.reset(); })) << "the destructor waited on the mount";
    EXPECT_FALSE(canConnect(port)) << "the stuck server still listens";
    const std::unique_ptr<WebServer> next = makeServer();
    expectAStartServesAtOnce(*next);
}

INSTANTIATE_TEST_SUITE_P(Servers, ExitWithHungSite,
                         ::testing::Values(Exit{"Running", false}, Exit{"Stopped", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
