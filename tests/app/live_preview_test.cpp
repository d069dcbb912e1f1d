// SPDX-License-Identifier: MIT
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "folder_data.h"
#include "live_preview.h"
#include "log.h"
#include "save_styles.h"
#include "site.h"
#include "temp_folder.h"
#include "wait_limit.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;
using testkit::SaveStyle;

using testkit::patience;

// What Generate Site writes for the notes of `notes` now, as the window's button runs it.
GenerateReport generateFor(const std::string& notes) {
    FolderData data;
    data.markdownFolder = notes;
    loadMarkdownFiles(data);
    return runGenerateSite(data);
}

// A generated site of three notes under a running LivePreview, whose first look at the
// notes has ended; every update's rewritten paths, and what reached the announcer.
class LivePreviewTest : public ::testing::Test {
  protected:
    LivePreviewTest() {
        testkit::writeBytes(notes + "/a.md", "# A\n\nfirst text\n");
        testkit::writeBytes(notes + "/b.md", "# B\n\nsecond\n");
        testkit::writeBytes(notes + "/c.md", "third\n");
        site = generateFor(notes).siteFolder;
        live.start(site);
        EXPECT_TRUE(updates.wait(patience)) << "the first look never ended";
        updates.clear();
        announced.clear();
    }

    // Writes one more note and waits for the update that wrote its page: every event made
    // before it has been handled by then. Returns how many updates ended before that one.
    int updatesBeforeSentinel() {
        testkit::writeBytes(notes + "/zz.md", "sentinel " + std::to_string(++sentinels) + "\n");
        const auto wroteSentinel = [&] {
            return !updates.isEmpty() &&
                   updates.last().at(0).toStringList().contains("/pages/zz.html");
        };
        if (!QTest::qWaitFor(wroteSentinel, patience))
            return -1;
        return static_cast<int>(updates.count()) - 1;
    }

    // The site must hold exactly what Generate Site writes over a copy of it now.
    void expectSiteAsGenerateWrites() {
        const std::string copy = root / "Copy";
        fs::create_directory(copy);
        fs::copy(notes, copy + "/Notes", fs::copy_options::recursive);
        const GenerateReport fresh = generateFor(copy + "/Notes");
        ASSERT_TRUE(fresh.error.empty()) << fresh.error;
        EXPECT_EQ(testkit::filesUnder(site), testkit::filesUnder(fresh.siteFolder));
        fs::remove_all(copy);
    }

    // Saves `bytes` to note "a.md" and waits until every update it caused has ended.
    void saveAndSettle(SaveStyle style, const std::string& bytes) {
        updates.clear();
        testkit::save(style, notes + "/a.md", bytes);
        ASSERT_TRUE(updates.wait(patience));
        ASSERT_GE(updatesBeforeSentinel(), 1);
    }

    std::vector<std::string> announcedPaths() {
        const std::lock_guard lock(announcedMutex);
        return announced;
    }

    testkit::TempFolder root;
    const std::string notes = root / "Notes";
    std::string site;
    int sentinels = 0;
    std::vector<std::string> log;
    ScopedLogSink logSink{[this](std::string_view line) { log.emplace_back(line); }};
    std::mutex announcedMutex;
    std::vector<std::string> announced;
    LivePreview live{[this](std::vector<std::string> paths) {
        const std::lock_guard lock(announcedMutex);
        announced.insert(announced.end(), paths.begin(), paths.end());
    }};
    QSignalSpy updates{&live, &LivePreview::updateFinished};
    QSignalSpy messages{&live, &LivePreview::messageRequested};
};

struct SaveRow {
    SaveStyle style;
    const char* bytes;
    int regenerations;
    std::vector<std::string> written;
};

void PrintTo(const SaveRow& row, std::ostream* out) {
    *out << testkit::nameOf(row.style);
}

class LiveSaveTest : public LivePreviewTest, public ::testing::WithParamInterface<SaveRow> {};

// Each way of saving makes the stated number of updates, rewrites only what the change
// needs, hands those paths on, and leaves the site as Generate Site would write it.
TEST_P(LiveSaveTest, RegeneratesExactlyWhatTheSaveChanged) {
    const SaveRow& row = GetParam();

    testkit::save(row.style, notes + "/a.md", row.bytes);
    ASSERT_TRUE(updates.wait(patience));
    const QStringList written = updates.first().at(0).toStringList();

    EXPECT_EQ(updatesBeforeSentinel(), row.regenerations);
    std::vector<std::string> writtenPaths;
    for (const QString& path : written)
        writtenPaths.push_back(path.toStdString());
    EXPECT_THAT(writtenPaths, UnorderedElementsAreArray(row.written));
    for (const std::string& path : row.written)
        EXPECT_THAT(announcedPaths(), Contains(path));
    expectSiteAsGenerateWrites();
    EXPECT_EQ(messages.count(), 0);
}

const std::vector<std::string> pageAndIndex{"/pages/a.html", "/index.html"};

INSTANTIATE_TEST_SUITE_P(
    Styles, LiveSaveTest,
    ::testing::Values(SaveRow{SaveStyle::InPlace, "# A\n\nnew text\n", 1, pageAndIndex},
                      SaveRow{SaveStyle::TwoSteps, "# A\n\nnew text\n", 1, pageAndIndex},
                      SaveRow{SaveStyle::RenameOver, "# A\n\nnew text\n", 1, pageAndIndex},
                      SaveRow{SaveStyle::VimBackup, "# A\n\nnew text\n", 1, pageAndIndex},
                      SaveRow{SaveStyle::DeleteCreate, "# A\n\nnew text\n", 1, pageAndIndex},
                      // The heading changes the page, not the excerpt the index shows.
                      SaveRow{SaveStyle::RenameOver, "## A\n\nfirst text\n", 1, {"/pages/a.html"}},
                      SaveRow{SaveStyle::Touch, "", 1, {}},
                      SaveRow{SaveStyle::IdenticalBytes, "", 1, {}}),
    [](const auto& info) {
        return std::string(testkit::nameOf(info.param.style)) + std::to_string(info.index);
    });

// An editor saving a broken note again and again shows its error once; the next good save
// mends the page, and a later break is told again.
TEST_F(LivePreviewTest, ABrokenNoteIsToldOnceUntilAGoodSaveMendsIt) {
    const std::string before = testkit::readBytes(site + "/pages/a.html");

    for (const char* broken : {"caf\xe9\n", "caf\xe9 again\n", "caf\xe9 and again\n"})
        saveAndSettle(SaveStyle::RenameOver, broken);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_THAT(messages.first().at(0).toString().toStdString(), HasSubstr("a.md"));
    EXPECT_EQ(testkit::readBytes(site + "/pages/a.html"), before) << "the last good page stays";

    saveAndSettle(SaveStyle::RenameOver, "# A\n\nmended\n");
    expectSiteAsGenerateWrites();
    EXPECT_EQ(messages.count(), 1);

    testkit::save(SaveStyle::InPlace, notes + "/a.md", "\xff\n");
    ASSERT_TRUE(messages.wait(patience)) << "a new break after a mend is told again";
}

struct FolderEnd {
    const char* name;
    // Ends the folder and returns where its site is afterwards, if anywhere.
    std::function<std::string(const std::string& notes)> end;
};

void PrintTo(const FolderEnd& end, std::ostream* out) {
    *out << end.name;
}

class LiveFolderEndTest : public LivePreviewTest,
                          public ::testing::WithParamInterface<FolderEnd> {};

// The notes folder deleted or moved: watching ends, the window is told once, and what is
// on disk stays as it was.
TEST_P(LiveFolderEndTest, EndsWatchingAndIsToldOnce) {
    const auto siteBefore = testkit::filesUnder(site);

    const std::string movedSite = GetParam().end(notes);

    ASSERT_TRUE(messages.wait(patience));
    EXPECT_THAT(messages.first().at(0).toString().toStdString(), HasSubstr(notes));
    EXPECT_FALSE(live.isWatching());
    fs::create_directory(notes);
    testkit::writeBytes(notes + "/a.md", "# A\n\nin a new folder\n");
    // No watcher is left to report this; a second one on the new folder settles the events.
    LivePreview second;
    QSignalSpy secondUpdates(&second, &LivePreview::updateFinished);
    fs::create_directories(notes + "/Notes site/pages");
    second.start(notes + "/Notes site");
    ASSERT_TRUE(secondUpdates.wait(patience));
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(updates.count(), 0);
    if (!movedSite.empty()) {
        EXPECT_EQ(testkit::filesUnder(movedSite), siteBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, LiveFolderEndTest,
                         ::testing::Values(FolderEnd{"Deleted",
                                                     [](const std::string& notes) {
                                                         fs::remove_all(notes);
                                                         return std::string();
                                                     }},
                                           FolderEnd{"Moved",
                                                     [](const std::string& notes) {
                                                         fs::rename(notes, notes + " moved");
                                                         return notes + " moved/Notes site";
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LivePreviewTest, StoppingEndsWatching) {
    live.stop();

    EXPECT_FALSE(live.isWatching());
    testkit::writeBytes(notes + "/a.md", "# A\n\nwhile stopped\n");
    LivePreview second;
    QSignalSpy secondUpdates(&second, &LivePreview::updateFinished);
    second.start(site);
    ASSERT_TRUE(secondUpdates.wait(patience));
    EXPECT_EQ(updates.count(), 0) << "a stopped preview regenerated";
}

TEST(LivePreviewStartTest, AFolderThatCannotBeWatchedIsRefusedAndNamed) {
    testkit::TempFolder root;
    LivePreview live;
    try {
        live.start(root / "missing/missing site");
        FAIL() << "a missing folder was watched";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(root / "missing"));
    }
    EXPECT_FALSE(live.isWatching());
}

} // namespace
} // namespace velmora
