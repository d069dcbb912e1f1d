// SPDX-License-Identifier: MIT
#include "browser_opener.h"
#include "test_support.h"
#include "web_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <system_error>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::LogCapture;
using testkit::TempFolder;
using testkit::waitUntil;
using testkit::writeBytes;

// Signal 0 delivers nothing and only tests whether the process can be signalled. ESRCH alone means
// it is gone; EPERM would mean it exists under another user.
bool processGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A file that does not exist yet reads as an empty string, so waitUntil can poll this before the
// opener has written anything.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LaunchDetached, PassesTheArgumentVerbatimWithoutAShellAndLeavesNoZombie) {
    TempFolder dir;
    // Spaces, quotes and shell syntax must reach the program as one untouched argument.
    const fs::path target = dir.path() / "a b;$(touch pwned)'\"&.html";
    const pid_t child = launchDetached("touch", target.string());
    // A zombie still answers kill(pid, 0); a reaped process does not.
    ASSERT_TRUE(waitUntil([&] { return processGone(child); }));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
    // The relative path covers the test's own working directory, which a child process inherits by
    // default and where a shell would have run the embedded touch.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(LaunchDetached, MissingProgramThrowsTheSystemsReason) {
    try {
        // The failed start must surface as an exception from this call, not merely as a child that
        // exits early.
        launchDetached("velmora-no-such-program", "http://localhost:8060");
        FAIL() << "started a program that does not exist";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_NE(std::string(error.what()).find("velmora-no-such-program"), std::string::npos);
    }
}

// Runs the test with PATH pointing at a folder of recording programs, and restores it after.
class OpenerOnPath : public ::testing::Test {
  protected:
    // PATH holds only the temporary folder, so the desktop's real opener cannot be found. The null
    // check is needed because a std::string cannot be assigned a null pointer.
    void SetUp() override {
        if (const char* path = std::getenv("PATH"))
            savedPath_ = path;
        ::setenv("PATH", dir.path().c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    void addRecorder(const std::string& name) {
        const fs::path program = dir.path() / name;
        writeBytes(program, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.ran\"\n");
        fs::permissions(program, fs::perms::owner_all);
    }

    TempFolder dir;

  private:
    std::string savedPath_;
};

TEST_F(OpenerOnPath, StartsThePlatformsOpenerWithTheUrl) {
#ifdef __APPLE__
    const std::string opener = "open";
#else
    const std::string opener = "xdg-open";
    addRecorder("open"); // on Linux "open" is a virtual-terminal tool and must never run
#endif
    addRecorder(opener);
    LogCapture log;
    openBrowser("http://localhost:8060");
    const fs::path record = dir.path() / (opener + ".ran");
    // Compares the whole content rather than waiting for the file, because the shell creates it
    // empty before printf fills it.
    ASSERT_TRUE(waitUntil([&] { return readWhole(record) == "1|http://localhost:8060"; }));
#ifndef __APPLE__
    EXPECT_FALSE(fs::exists(dir.path() / "open.ran"));
#endif
    EXPECT_TRUE(log.lines().empty());
}

#ifdef __linux__
// The fake opener lists the targets of its own open descriptors; Linux shows a socket there as
// "socket:" and a number. It sets its own PATH to find readlink and mv, and renames the finished
// list into place so that the wait below never sees half of it.
TEST_F(OpenerOnPath, OpenerInheritsNoSocketOfTheServer) {
    const fs::path record = dir.path() / "descriptors";
    writeBytes(dir.path() / "xdg-open",
               "#!/bin/sh\nPATH=/usr/bin:/bin\nfor fd in /proc/$$/fd/*; do readlink \"$fd\"; "
               "done > \"" +
                   record.string() + ".tmp\"\nmv \"" + record.string() + ".tmp\" \"" +
                   record.string() + "\"\n");
    fs::permissions(dir.path() / "xdg-open", fs::perms::owner_all);
    TempFolder site;
    LogCapture log;
    WebServer server(0);
    server.startServer(site.path().string());
    ASSERT_TRUE(waitUntil([&] { return fs::exists(record); }));
    const std::string descriptors = readWhole(record);
    // An empty list would pass the next check without proving anything.
    EXPECT_FALSE(descriptors.empty());
    EXPECT_EQ(descriptors.find("socket:"), std::string::npos) << descriptors;
}
#endif

// The preview runs on without a browser, and the log says why none opened.
TEST_F(OpenerOnPath, MissingOpenerIsLoggedAndThePreviewRuns) {
    // No recorder is added, so PATH leads to an empty folder and the launch fails.
    TempFolder site;
    LogCapture log;
    WebServer server(0);
    server.startServer(site.path().string());
    EXPECT_TRUE(server.isListening());
    // There is no wait here: the failure must already be logged, as the second line, when
    // startServer returns.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.lines()[1].starts_with("Could not open browser: ")) << log.lines()[1];
    EXPECT_NE(log.lines()[1].find("No such file or directory"), std::string::npos);
}

} // namespace
} // namespace velmora
