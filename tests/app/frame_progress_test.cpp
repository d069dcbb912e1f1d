// SPDX-License-Identifier: MIT
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

#include "frame_progress.h"

namespace velmora {
namespace {

// Thousands of steps between two frames make no signal of their own: the next frame
// publishes the latest count once.
TEST(FrameProgressTest, ManyStepsBetweenFramesArePublishedOnceWithTheLatestCount) {
    FrameProgress progress;
    QSignalSpy published(&progress, &FrameProgress::shownChanged);
    progress.begin();

    std::thread worker([&] {
        for (std::size_t page = 1; page <= 10000; ++page)
            progress.set(page);
    });
    worker.join();

    EXPECT_EQ(published.count(), 0);
    ASSERT_TRUE(published.wait(10000));
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(progress.shown(), 10000u);
    progress.end();
    EXPECT_EQ(published.count(), 1) << "an unchanged count is not published again";
}

TEST(FrameProgressTest, EndingPublishesTheFinalCountAndStops) {
    FrameProgress progress;
    QSignalSpy published(&progress, &FrameProgress::shownChanged);
    progress.begin();
    progress.set(3);

    progress.end();

    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(progress.shown(), 3u);
    EXPECT_EQ(progress.state(), QAbstractAnimation::Stopped);
    progress.begin();
    EXPECT_EQ(progress.shown(), 0u) << "a new run counts from zero";
}

// What a progress bar of twenty steps shows: whole steps of the pages written, all of them at
// the end, and every page where the run has no more than twenty.
struct Stepped {
    int written;
    int total;
    int shown;
};

class SteppedProgressTest : public ::testing::TestWithParam<Stepped> {};

TEST_P(SteppedProgressTest, ShowsWholeSteps) {
    EXPECT_EQ(steppedProgress(GetParam().written, GetParam().total, 20), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SteppedProgressTest,
    ::testing::Values(Stepped{0, 3, 0}, Stepped{1, 3, 1}, Stepped{3, 3, 3}, Stepped{19, 20, 19},
                      Stepped{7499, 150000, 0}, Stepped{7500, 150000, 7500},
                      Stepped{149999, 150000, 142500}, Stepped{150000, 150000, 150000},
                      // 41 pages: steps of 3, and the last page fills it
                      Stepped{40, 41, 39}, Stepped{41, 41, 41}, Stepped{0, 0, 0}));

} // namespace
} // namespace velmora
