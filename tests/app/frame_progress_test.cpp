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

} // namespace
} // namespace velmora
