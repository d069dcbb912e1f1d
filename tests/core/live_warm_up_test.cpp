// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "folder_data.h"
#include "live_site.h"
#include "live_warm_up.h"
#include "log_capture.h"
#include "site.h"
#include "temp_folder.h"

namespace velmora {
namespace {

using testkit::filesUnder;
using testkit::writeBytes;

// A generated site of many notes, so that a warm-up stopped early has most of them left.
class WarmUpStopTest : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(notes);
        for (int i = 0; i < 60; ++i)
            writeBytes(notes + "/note " + std::to_string(i) + ".md", "text " + std::to_string(i));
        writeBytes(notes + "/broken.md", "\xFF");
        writeBytes(notes + "/fine.md", "fine");
        FolderData data{.markdownFolder = notes};
        loadMarkdownFiles(data);
        site = runGenerateSite(data).siteFolder;
    }

    testkit::TempFolder root;
    const std::string notes = root / "Notes";
    std::string site;
    testkit::LogCapture log;
};

// Stopped before it starts (0) or after some notes, the warm-up looks at no further note, and
// it never writes.
TEST_P(WarmUpStopTest, EndsAtTheNoteItWasStoppedAtAndWritesNothing) {
    const std::size_t stopAfter = GetParam();
    const auto before = filesUnder(site);
    std::stop_source stop;
    if (stopAfter == 0)
        stop.request_stop();
    std::size_t told = 0;
    const auto progress = [&](std::size_t done, std::size_t) {
        told = done;
        if (done == stopAfter)
            stop.request_stop();
    };

    EXPECT_THROW(warmUpLiveState(site, stop.get_token(), progress), UpdateStopped);

    EXPECT_EQ(told, stopAfter);
    EXPECT_EQ(filesUnder(site), before);
}

INSTANTIATE_TEST_SUITE_P(Points, WarmUpStopTest, ::testing::Values(0, 1, 30));

// The listing is told before any note is looked at: the saves meanwhile wait for it alone.
TEST_F(WarmUpStopTest, RecordsEveryNoteInListingOrderAndWhichFailed) {
    std::size_t told = 0;
    std::vector<std::string> listed;
    std::optional<std::size_t> toldWhenListed;
    const WarmState state = warmUpLiveState(
        site, {}, [&](std::size_t, std::size_t) { ++told; },
        [&](const std::vector<std::string>& names) {
            listed = names;
            toldWhenListed = told;
        });

    const std::vector<std::string> listing = listMarkdownNames(notes);
    EXPECT_EQ(listed, listing);
    EXPECT_EQ(toldWhenListed, 0u);
    ASSERT_EQ(state.notes.size(), listing.size());
    EXPECT_EQ(told, listing.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const WarmNote& note = state.notes[i];
        EXPECT_EQ(note.name, listing[i]);
        EXPECT_EQ(note.rendered, note.name != "broken.md") << note.name;
        // Generate Site stopped at the broken note, so only the pages written before it match.
        EXPECT_EQ(note.pageMatches,
                  note.rendered && std::filesystem::exists(site + "/pages/" + note.slug))
            << note.name;
    }
}

using std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(WarmUpPauseTest, IsWaitedOutToItsEnd) {
    WarmUpPause pause;
    const steady_clock::time_point asked = steady_clock::now();
    pause.holdFor(40ms);

    pause.waitOut({});

    EXPECT_GE(steady_clock::now(), asked + 40ms);
}

// Saves in quick succession: one during a hold does not lengthen it, and one just after it
// does not hold the warm-up again; either would starve it while the saves go on.
TEST(WarmUpPauseTest, HoldsNoLongerThanItLetsTheWarmUpRun) {
    WarmUpPause pause;
    const steady_clock::time_point asked = steady_clock::now();
    pause.holdFor(200ms);
    pause.holdFor(10s);
    pause.waitOut({});
    const steady_clock::time_point firstEnd = steady_clock::now();
    pause.holdFor(10s);
    pause.waitOut({});

    EXPECT_LT(firstEnd, asked + 10s);
    EXPECT_LT(steady_clock::now(), asked + 10s);
}

TEST(WarmUpPauseTest, AStopEndsTheWaitAtOnce) {
    WarmUpPause pause;
    const steady_clock::time_point end = steady_clock::now() + 1h;
    pause.holdFor(1h);
    std::stop_source stop;
    std::jthread stopper([&] { stop.request_stop(); });

    pause.waitOut(stop.get_token());

    EXPECT_LT(steady_clock::now(), end);
}

} // namespace
} // namespace velmora
