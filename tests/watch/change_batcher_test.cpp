// SPDX-License-Identifier: MIT
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include "change_batcher.h"
#include "wait_limit.h"

namespace velmora {
namespace {

using testkit::patience;

QByteArrayList sorted(QByteArrayList names) {
    std::sort(names.begin(), names.end());
    return names;
}

class ChangeBatcherTest : public ::testing::Test {
  protected:
    ChangeBatcher batcher;
    QSignalSpy ready{&batcher, &ChangeBatcher::batchReady};
};

// The events of one save, and of saves close together, make one batch with each name once.
TEST_F(ChangeBatcherTest, ReportsCloseTogetherMakeOneBatch) {
    batcher.addNames({"a.md"});
    batcher.addNames({"b.md", "a.md"});

    ASSERT_TRUE(ready.wait(patience));
    const ChangeBatcher::Batch batch = batcher.take();
    EXPECT_EQ(sorted(batch.names), QByteArrayList({"a.md", "b.md"}));
    EXPECT_FALSE(batch.everything);
    EXPECT_EQ(ready.count(), 1);
    EXPECT_FALSE(batcher.hasPending());
}

// Reports while a batch is worked on gather into exactly one next batch, ready only once
// the work is done.
TEST_F(ChangeBatcherTest, ReportsDuringWorkMakeExactlyOneBatchAfterIt) {
    batcher.addNames({"a.md"});
    ASSERT_TRUE(ready.wait(patience));
    batcher.take();

    batcher.addNames({"b.md"});
    batcher.addEverything();
    batcher.addNames({"c.md"});
    // The batcher's own timer may not fire while the work goes on; a later timer of the test,
    // queued after any the batcher could have started, tells when that has been given a chance.
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy waited(&later, &QTimer::timeout);
    later.start(100);
    ASSERT_TRUE(waited.wait(patience));
    EXPECT_EQ(ready.count(), 1) << "a batch became ready while the work went on";

    batcher.workDone();
    ASSERT_TRUE(ready.wait(patience));
    const ChangeBatcher::Batch next = batcher.take();
    EXPECT_EQ(sorted(next.names), QByteArrayList({"b.md", "c.md"}));
    EXPECT_TRUE(next.everything);
    batcher.workDone();
    EXPECT_FALSE(batcher.hasPending());
}

// An editor that never stops saving still gets its regenerations: a batch is ready while
// the reports go on.
TEST_F(ChangeBatcherTest, ReportsThatNeverPauseStillMakeBatches) {
    QTimer saves;
    saves.setTimerType(Qt::PreciseTimer);
    int count = 0;
    QObject::connect(&saves, &QTimer::timeout,
                     [&] { batcher.addNames({"n" + QByteArray::number(++count) + ".md"}); });
    saves.start(2);

    ASSERT_TRUE(ready.wait(patience)) << "no batch while the reports went on";
    EXPECT_FALSE(batcher.take().names.isEmpty());
}

TEST_F(ChangeBatcherTest, ClearingDropsWhatGathered) {
    batcher.addNames({"a.md"});
    batcher.clear();

    EXPECT_FALSE(batcher.hasPending());
    batcher.addNames({"b.md"});
    ASSERT_TRUE(ready.wait(patience));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(batcher.take().names, QByteArrayList{"b.md"});
}

} // namespace
} // namespace velmora
