// SPDX-License-Identifier: MIT
// A site folder on a file system that stops answering, made real: bindfs mirrors a folder over
// FUSE, and stopping the bindfs process leaves every access that reaches it waiting, as a hung
// sshfs or NFS mount does. Stopping and destroying the server must not wait on it.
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

// What keeps the test from running here; it is skipped with this as the reason.
struct Unavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

bool isOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        if (::access((rest.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Starts `argv` with its output and errors in `outputFile`; throws when it cannot be started.
pid_t spawn(const std::vector<std::string>& argv, const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

std::string contentsOf(const std::string& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool isMountPoint(const fs::path& folder) {
    struct stat inner{}, outer{};
    return ::stat(folder.c_str(), &inner) == 0 &&
           ::stat(folder.parent_path().c_str(), &outer) == 0 && inner.st_dev != outer.st_dev;
}

// `source` mirrored at `mountPoint` by a bindfs process of this test's own, which hang() stops.
class FuseMirror {
  public:
    FuseMirror(const fs::path& source, const fs::path& mountPoint, const std::string& logFile)
        : mountPoint_(mountPoint) {
        fs::create_directories(mountPoint);
        pid_ = spawn({"bindfs", "-f", source.string(), mountPoint.string()}, logFile);
        const bool mounted =
            waitUntil([&] { return isMountPoint(mountPoint) || !isRunning(); }, patience);
        mounted_ = mounted && isMountPoint(mountPoint);
        if (!mounted_) {
            release();
            throw Unavailable("bindfs could not mount " + mountPoint.string() + ": " +
                              contentsOf(logFile));
        }
    }
    ~FuseMirror() { release(); }
    FuseMirror(const FuseMirror&) = delete;
    FuseMirror& operator=(const FuseMirror&) = delete;

    // From here on every access that reaches the file system waits.
    void hang() {
        ::kill(pid_, SIGSTOP);
        int status = 0;
        ::waitpid(pid_, &status, WUNTRACED);
    }

    // Lets the waiting accesses finish, then unmounts (lazily, as an open file may still be in
    // use) and waits for bindfs to end. Safe to call again.
    void release() {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
        if (mounted_)
            unmount();
        mounted_ = false;
        if (!waitUntil([&] { return !isRunning(); }, patience)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    // Reaps bindfs once it has ended, so its process id is never used after that.
    bool isRunning() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ > 0;
    }

    // Also when bindfs has ended by itself: its mount would be left behind otherwise.
    void unmount() {
        if (::umount2(mountPoint_.c_str(), MNT_DETACH) == 0 || errno == EINVAL || errno == ENOENT)
            return;
        for (const char* helper : {"fusermount3", "fusermount"}) {
            if (!isOnPath(helper))
                continue;
            const pid_t pid = spawn({helper, "-u", "-z", mountPoint_.string()}, "/dev/null");
            ::waitpid(pid, nullptr, 0);
            return;
        }
    }

    fs::path mountPoint_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

void requireFuse() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        throw Unavailable("/dev/fuse is missing or not usable by this user: no FUSE mounts here");
    if (!isOnPath("bindfs"))
        throw Unavailable("bindfs is not installed (Debian package bindfs)");
    if (::access("/proc/self/syscall", R_OK) != 0)
        throw Unavailable("/proc/<task>/syscall is not readable: the server's thread cannot be "
                          "seen waiting on the hung mount");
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
    return {.idleTimeout = 60s, .requestTimeout = 60s, .writeTimeout = 60s, .stopGrace = 300ms};
}

class HungSite : public ::testing::Test {
  protected:
    void SetUp() override {
        writeBytes(source / "waiting.html", "<p>waited for</p>");
        writeBytes(plainSite / "index.html", "<p>plain</p>");
        try {
            requireFuse();
            mirror.emplace(source, mountPoint, root / "bindfs.log");
        } catch (const Unavailable& reason) {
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
        std::vector<std::string> started;
        std::ranges::set_difference(threadsOfThisProcess(), before, std::back_inserter(started));
        ASSERT_EQ(started.size(), 1u) << "the server's thread is not told apart";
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
    std::optional<FuseMirror> mirror;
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
