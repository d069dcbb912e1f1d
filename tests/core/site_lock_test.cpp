// SPDX-License-Identifier: MIT
// Two writers of one site, in two processes: the lock keeps each from removing the other's
// temporary files mid-write, and a wait for it ends when its caller stops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "folder_data.h"
#include "live_site.h"
#include "log_capture.h"
#include "site.h"
#include "site_lock.h"
#include "temp_folder.h"

namespace velmora {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using testkit::filesUnder;
using testkit::RunningChild;
using testkit::TempFolder;
using testkit::writeBytes;

// A pipe whose reading end waits until the writing end says something or closes.
struct Pipe {
    Pipe() {
        if (::pipe(ends) != 0)
            throw std::runtime_error("pipe");
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int end) {
        if (ends[end] >= 0)
            ::close(ends[end]);
        ends[end] = -1;
    }
    char read() {
        char c = 0;
        return ::read(ends[0], &c, 1) == 1 ? c : '\0';
    }
    void write(char c) {
        if (::write(ends[1], &c, 1) != 1)
            throw std::runtime_error("pipe write");
    }
    int ends[2];
};

// Whether another writer could take the site's lock at this moment; never waits for it.
bool lockIsFree(const std::string& siteFolder) {
    std::stop_source stopped;
    stopped.request_stop();
    try {
        const SiteLock probe(siteFolder, stopped.get_token());
        return true;
    } catch (const LockWaitStopped&) {
        return false;
    }
}

class SiteLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(notes.c_str(), 0755), 0);
        for (int i = 0; i < 60; ++i)
            writeBytes(notes + "/n" + std::to_string(i) + ".md",
                       "note " + std::to_string(i) + std::string(4000, 'x'));
        data.markdownFolder = notes;
        loadMarkdownFiles(data);
        ASSERT_NO_THROW(generateSite(data));
    }

    // A child that holds the site's lock until `release` closes.
    std::unique_ptr<RunningChild> holdLockInChild(Pipe& locked, Pipe& release) {
        auto child = std::make_unique<RunningChild>([&] {
            const SiteLock lock(site());
            locked.write(lock.held() ? 'L' : 'U');
            release.closeEnd(1);
            release.read();
            return std::string("released");
        });
        locked.closeEnd(1);
        release.closeEnd(0);
        return child;
    }

    std::string site() const { return notes + "/Notes site"; }

    TempFolder root;
    std::string notes = root / "Notes";
    FolderData data;
    testkit::LogCapture log;
};

TEST_F(SiteLockTest, AWaitForAnotherWriterEndsWhenStopped) {
    std::unique_ptr<RunningChild> child; // waited for after the pipes close, whatever fails
    Pipe locked, release;
    child = holdLockInChild(locked, release);
    ASSERT_EQ(locked.read(), 'L');
    std::stop_source stop;
    LiveSite live(site());

    auto waiting = std::async(std::launch::async, [&] { live.update({}, true, stop.get_token()); });
    stop.request_stop();

    EXPECT_THROW(waiting.get(), LockWaitStopped);
    const GenerateReport report = runGenerateSite(data, {}, stop.get_token());
    EXPECT_EQ(report.error, site() + ": stopped waiting for another writer of this site");
    EXPECT_EQ(report.pagesWritten, 0u);
    release.closeEnd(1);
    EXPECT_EQ(child->wait(), "released");
}

TEST_F(SiteLockTest, AFreeLockIsTakenEvenWhenAlreadyStopped) {
    std::stop_source stop;
    stop.request_stop();
    LiveSite live(site());
    EXPECT_NO_THROW(live.update({}, true, stop.get_token()));
    EXPECT_EQ(runGenerateSite(data, {}, stop.get_token()).error, "");
}

// The site folder, pages and index steps run under one hold of the lock: a live update let in
// between two of them would write beside the generation. Every line the run logs, from the site
// folder's to the last, is logged while the lock is held.
TEST_F(SiteLockTest, GenerateSiteHoldsTheLockFromTheSiteFolderToItsEnd) {
    std::vector<std::string> heldAt;
    std::vector<std::string> freeAt;
    {
        const ScopedLogSink probe([&](std::string_view line) {
            (lockIsFree(site()) ? freeAt : heldAt).emplace_back(line);
        });
        ASSERT_NO_THROW(generateSite(data));
    }

    EXPECT_THAT(freeAt, IsEmpty());
    ASSERT_FALSE(heldAt.empty());
    EXPECT_EQ(heldAt.front(), "New folder created: " + site());
    EXPECT_THAT(heldAt, Contains("Created HTML file: " + site() + "/pages/n0.html"));
    EXPECT_THAT(heldAt, Contains("Created index.html file: " + site() + "/index.html"));
    EXPECT_TRUE(lockIsFree(site()));
}

// Without the lock, each writer's removal of leftovers takes the other's temporary file away
// before its rename, and that run fails with "No such file or directory".
TEST_F(SiteLockTest, TwoProcessesWritingAtOnceBothSucceed) {
    RunningChild generator([&] {
        for (int round = 0; round < 30; ++round) {
            const GenerateReport report = runGenerateSite(data);
            if (!report.error.empty())
                return report.error;
        }
        return std::string("generated");
    });
    LiveSite live(site());
    std::string liveOutcome = "updated";
    for (int round = 0; round < 30; ++round) {
        try {
            live.update({}, true);
        } catch (const std::exception& error) {
            liveOutcome = error.what();
        }
    }

    EXPECT_EQ(generator.wait(), "generated");
    EXPECT_EQ(liveOutcome, "updated");
    const auto before = filesUnder(site());
    EXPECT_TRUE(live.update({}, true).writtenPaths.empty());
    EXPECT_EQ(filesUnder(site()), before);
}

} // namespace
} // namespace velmora
