// SPDX-License-Identifier: MIT
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "file_io.h"
#include "folder_return.h"
#include "folder_watcher.h"
#include "inotify_watcher.h"
#include "looking_watcher.h"
#include "rescan_watcher.h"
#include "save_styles.h"
#include "temp_folder.h"
#include "wait_limit.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Each;
using ::testing::Eq;
using ::testing::HasSubstr;
using testkit::SaveStyle;

using testkit::patience;

// Inotify's events; Qt's watcher asking for looks; looks alone on a short timer; and the
// watcher Velmora picks when the system has no watch left to give.
enum class Kind { Inotify, Rescan, Looking, NoWatchLeft };

const char* nameOf(Kind kind) {
    switch (kind) {
    case Kind::Inotify:
        return "Inotify";
    case Kind::Rescan:
        return "Rescan";
    case Kind::Looking:
        return "Looking";
    case Kind::NoWatchLeft:
        return "NoWatchLeft";
    }
    return "";
}

// Looks as often as a test can wait for.
constexpr LookingPace testPace{.least = std::chrono::milliseconds(20)};

std::unique_ptr<FolderWatcher> makeWatcher(Kind kind, const std::string& folder,
                                           const std::string& site = {}) {
    switch (kind) {
    case Kind::Inotify:
        return std::make_unique<InotifyWatcher>(folder, site);
    case Kind::Rescan:
        return std::make_unique<RescanWatcher>(folder, site);
    case Kind::Looking:
        return std::make_unique<LookingWatcher>(folder, site, testPace);
    case Kind::NoWatchLeft:
        break;
    }
    const auto noWatch = [](const std::string& notes,
                            const std::string&) -> std::unique_ptr<EventWatches> {
        throw velmora::NoWatchLeft(notes + ": cannot watch the folder: No space left on device");
    };
    return watchFolder(folder, site, noWatch, testPace);
}

// Only Linux's inotify tells a write in place from a new entry.
bool tellsWritesFromEntries(Kind kind) {
    return kind == Kind::Inotify;
}

const QByteArray latin1Name = "caf\xe9.md"; // "café.md" in Latin-1: no UTF-8

// A watched notes folder holding "a.md" and a site with its index and one page, with every
// name reported gathered in order.
class Watched {
  public:
    Watched(Kind kind, const testkit::TempFolder& root, const std::string& note = "a.md")
        : notes(root / "Notes"), site(notes + "/Notes site") {
        testkit::writeBytes(notes + "/" + note, "# A\n");
        testkit::writeBytes(site + "/index.html", "<h2>a</h2>");
        testkit::writeBytes(site + "/pages/a.html", "<p>A</p>");
        watcher = makeWatcher(kind, notes, site);
        // A watcher that looks takes what it first sees for how things stood.
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher->isFollowing(); }, patience));
        QObject::connect(watcher.get(), &FolderWatcher::namesChanged,
                         [this](const QByteArrayList& names, bool entriesChanged) {
                             reported += names;
                             if (entriesChanged)
                                 reportedWithEntries += names;
                         });
    }

    // Writes "sentinel.md" and waits until it is reported: every event made before it has
    // been reported by then, since a watcher reports in order.
    bool settle() {
        testkit::writeBytes(notes + "/sentinel.md", "s\n");
        return QTest::qWaitFor([&] { return reported.contains("sentinel.md"); }, patience);
    }

    std::string notes;
    std::string site;
    std::unique_ptr<FolderWatcher> watcher;
    QByteArrayList reported;
    QByteArrayList reportedWithEntries; // names reported as made, renamed or removed
};

struct SaveRow {
    Kind kind;
    SaveStyle style;
    QByteArray note; // its file name
};

void PrintTo(const SaveRow& row, std::ostream* out) {
    *out << nameOf(row.kind) << testkit::nameOf(row.style)
         << (row.note == latin1Name ? "Latin1Name" : "");
}

class SaveStyleTest : public ::testing::TestWithParam<SaveRow> {
  protected:
    testkit::TempFolder root;
};

// The name reported is the note's own bytes, whatever their encoding, so the reader finds it.
TEST_P(SaveStyleTest, ReportsTheSavedNote) {
    const QByteArray& note = GetParam().note;
    Watched watched(GetParam().kind, root, note.toStdString());

    testkit::save(GetParam().style, watched.notes + "/" + note.toStdString(), "# A again\n");

    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.reported.contains(note); }, patience))
        << watched.reported.join(", ").toStdString();
    ASSERT_TRUE(watched.settle());
    EXPECT_THAT(watched.reported, Each(::testing::AnyOf(Eq(note), Eq("sentinel.md"))))
        << "a backup or temporary file is no note";
    // Writes in place and touches leave the folder's listing as it was; only the inotify
    // watcher can tell them from the others.
    const bool entriesChanged =
        !tellsWritesFromEntries(GetParam().kind) || testkit::changesEntries(GetParam().style);
    EXPECT_EQ(watched.reportedWithEntries.contains(note), entriesChanged);
}

std::vector<SaveRow> saveRows() {
    std::vector<SaveRow> rows;
    for (const QByteArray& note : {QByteArray("a.md"), latin1Name}) {
        for (SaveStyle style : testkit::allSaveStyles()) {
            rows.push_back({Kind::Inotify, style, note});
            rows.push_back({Kind::Looking, style, note});
            // Linux's engine under Qt's watcher does not report writes into a file in place.
            if (!testkit::writesInPlace(style))
                rows.push_back({Kind::Rescan, style, note});
        }
    }
    return rows;
}

std::string rowName(const ::testing::TestParamInfo<SaveRow>& info) {
    std::ostringstream name;
    PrintTo(info.param, &name);
    return name.str();
}

INSTANTIATE_TEST_SUITE_P(Styles, SaveStyleTest, ::testing::ValuesIn(saveRows()), rowName);

class WatcherTest : public ::testing::TestWithParam<Kind> {
  protected:
    testkit::TempFolder root;
};

TEST_P(WatcherTest, ReportsCreatedRenamedAndDeletedNotes) {
    Watched watched(GetParam(), root);

    testkit::writeBytes(watched.notes + "/new.md", "n\n");
    fs::rename(watched.notes + "/a.md", watched.notes + "/renamed.md");
    fs::remove(watched.notes + "/new.md");

    ASSERT_TRUE(watched.settle());
    for (const char* name : {"a.md", "renamed.md"})
        EXPECT_THAT(watched.reported, Contains(name));
    if (GetParam() == Kind::Inotify) { // a look sees only what is left between two looks
        EXPECT_THAT(watched.reported, Contains("new.md"));
    }
}

// Subfolders, the site folder's pages and other files are not notes of the folder.
TEST_P(WatcherTest, IgnoresWhatIsNoNote) {
    Watched watched(GetParam(), root);

    fs::create_directory(watched.notes + "/folder.md");
    testkit::writeBytes(watched.notes + "/Notes site/pages/a.html", "<p>A</p>");
    testkit::writeBytes(watched.notes + "/Notes site/inner.md", "i\n");
    testkit::writeBytes(watched.notes + "/b.MD", "b\n");
    testkit::writeBytes(watched.notes + "/c.markdown", "c\n");

    ASSERT_TRUE(watched.settle());
    EXPECT_EQ(watched.reported, QByteArrayList{"sentinel.md"});
}

struct FolderEnd {
    const char* name;
    std::function<void(const std::string& folder)> end;
};

void PrintTo(const FolderEnd& end, std::ostream* out) {
    *out << end.name;
}

class FolderEndTest : public ::testing::TestWithParam<std::tuple<Kind, FolderEnd>> {
  protected:
    testkit::TempFolder root;
};

// The folder deleted or renamed: the watcher says so once and reports nothing more.
TEST_P(FolderEndTest, SaysTheFolderIsGoneOnce) {
    const auto& [kind, end] = GetParam();
    Watched watched(kind, root);
    QSignalSpy gone(watched.watcher.get(), &FolderWatcher::folderGone);

    end.end(watched.notes);

    ASSERT_TRUE(gone.count() == 1 || gone.wait(patience));
    fs::create_directory(watched.notes);
    testkit::writeBytes(watched.notes + "/later.md", "l\n");
    // Nothing may follow; a fresh watcher on the new folder proves its events were made.
    Watched again(kind, root);
    ASSERT_TRUE(again.settle());
    QCoreApplication::processEvents();
    EXPECT_EQ(gone.count(), 1);
    EXPECT_THAT(watched.reported, ::testing::Not(Contains("later.md")));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FolderEndTest,
    ::testing::Combine(
        ::testing::Values(Kind::Inotify, Kind::Rescan, Kind::Looking, Kind::NoWatchLeft),
        ::testing::Values(FolderEnd{"Deleted", [](const std::string& f) { fs::remove_all(f); }},
                          FolderEnd{"Renamed",
                                    [](const std::string& f) { fs::rename(f, f + " old"); }})),
    [](const auto& info) {
        return std::string(nameOf(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

// What happens to the site: whether it is a removal, which stops a writer of the site.
struct SiteChange {
    const char* name;
    std::function<void(const std::string& site)> change;
    bool removal;
};

void PrintTo(const SiteChange& change, std::ostream* out) {
    *out << change.name;
}

class SiteChangeTest : public ::testing::TestWithParam<std::tuple<Kind, SiteChange>> {
  protected:
    testkit::TempFolder root;
};

// An entry that leaves the site is its removal under way (`rm -rf` takes it apart entry by
// entry); the writers' own steps, a page replaced through a temporary file and that file
// removed, are none. The notes folder is still there, so the watcher is not gone.
TEST_P(SiteChangeTest, SaysWhetherTheSiteIsBeingRemoved) {
    const auto& [kind, change] = GetParam();
    Watched watched(kind, root);
    QSignalSpy removed(watched.watcher.get(), &FolderWatcher::siteRemoved);
    QSignalSpy gone(watched.watcher.get(), &FolderWatcher::folderGone);

    change.change(watched.site);

    if (change.removal) {
        EXPECT_TRUE(removed.count() > 0 || removed.wait(patience));
    } else {
        // The rescan watcher looks at the site when its folders change; a note written after
        // the change is reported after it.
        ASSERT_TRUE(watched.settle());
        QCoreApplication::processEvents();
        EXPECT_EQ(removed.count(), 0);
    }
    EXPECT_EQ(gone.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SiteChangeTest,
    ::testing::Combine(
        ::testing::Values(Kind::Inotify, Kind::Rescan, Kind::Looking, Kind::NoWatchLeft),
        ::testing::Values(
            SiteChange{"APageDeleted",
                       [](const std::string& s) { fs::remove(s + "/pages/a.html"); }, true},
            SiteChange{"TheIndexDeleted",
                       [](const std::string& s) { fs::remove(s + "/index.html"); }, true},
            SiteChange{"TheIndexMovedAway",
                       [](const std::string& s) { fs::rename(s + "/index.html", s + "/../i"); },
                       true},
            SiteChange{"ThePagesFolderDeleted",
                       [](const std::string& s) { fs::remove_all(s + "/pages"); }, true},
            SiteChange{"TheSiteDeleted", [](const std::string& s) { fs::remove_all(s); }, true},
            SiteChange{"TheSiteRenamed", [](const std::string& s) { fs::rename(s, s + " old"); },
                       true},
            SiteChange{"PagesAndIndexReplaced",
                       [](const std::string& s) {
                           replaceFile(s + "/index.html", "<h2>b</h2>");
                           replaceFile(s + "/pages/a.html", "<p>B</p>");
                           replaceFile(s + "/pages/b.html", "<p>new</p>");
                       },
                       false},
            SiteChange{"AWritersLeftoverRemoved",
                       [](const std::string& s) {
                           testkit::writeBytes(s + "/pages/.velmora-abcd1234.tmp", "half");
                           removeTemporaryFiles(s + "/pages");
                       },
                       false})),
    [](const auto& info) {
        return std::string(nameOf(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

TEST_P(WatcherTest, AMissingFolderCannotBeWatchedAndSaysWhich) {
    const std::string missing = root / "missing";
    if (GetParam() == Kind::Looking) { // it finds out at its first look, off this thread
        LookingWatcher watcher(missing, {}, testPace);
        QSignalSpy gone(&watcher, &FolderWatcher::folderGone);
        EXPECT_TRUE(gone.wait(patience));
        return;
    }
    try {
        makeWatcher(GetParam(), missing);
        FAIL() << "a missing folder was watched";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(missing));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WatcherTest,
                         ::testing::Values(Kind::Inotify, Kind::Rescan, Kind::Looking,
                                           Kind::NoWatchLeft),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

// More events than the kernel queues (16,384 by default) while the watcher's thread is busy:
// the lost ones are asked for by a rescan.
TEST(InotifyWatcherTest, AFullEventQueueAsksForARescan) {
    testkit::TempFolder root;
    Watched watched(Kind::Inotify, root);
    QSignalSpy rescan(watched.watcher.get(), &FolderWatcher::rescanNeeded);

    for (int i = 0; i < 12000; ++i) {
        const std::string path = watched.notes + "/n" + std::to_string(i) + ".md";
        testkit::writeBytes(path, "");
        fs::remove(path);
    }

    EXPECT_TRUE(rescan.count() > 0 || rescan.wait(patience));
}

// With no watch left to give, the folder is looked at instead, and the watcher says why and
// how soon a change shows; on a local folder with watches to give, nothing is looked at.
TEST(WatchFolderTest, SaysHowItFollowsWhenItCannotHaveEvents) {
    testkit::TempFolder root;
    Watched looked(Kind::NoWatchLeft, root);
    const FolderWatcher::Way way = looked.watcher->way();
    EXPECT_EQ(way.looking, FolderWatcher::Way::Looking::noEvents);
    EXPECT_THAT(way.eventsError, HasSubstr(looked.notes));
    EXPECT_GE(way.within.count(), 1);

    testkit::TempFolder other;
    testkit::writeBytes(other / "a.md", "a\n");
    EXPECT_EQ(watchFolder(other / "")->way().looking, FolderWatcher::Way::Looking::no);
}

// A folder gone from its path is back once a folder with what it needs stands there again,
// whatever its inode; not before.
struct ReturnRow {
    const char* name;
    std::vector<std::string> entries;
    // Brings `folder` back from `away`, where it was moved.
    std::function<void(const std::string& folder, const std::string& away)> bringBack;
    bool back;
};

void PrintTo(const ReturnRow& row, std::ostream* out) {
    *out << row.name;
}

class FolderReturnTest : public ::testing::TestWithParam<ReturnRow> {
  protected:
    FolderReturnTest() {
        testkit::writeBytes(folder + "/index.html", "i");
        fs::create_directory(folder + "/pages");
        fs::rename(folder, away);
    }

    testkit::TempFolder root;
    const std::string folder = root / "Notes";
    const std::string away = root / "Away";
};

TEST_P(FolderReturnTest, CountsAsBackOnlyWithWhatItNeeds) {
    EXPECT_FALSE(folderStands(folder, GetParam().entries));
    GetParam().bringBack(folder, away);
    EXPECT_EQ(folderStands(folder, GetParam().entries), GetParam().back);
}

class FolderReturnSignalTest : public FolderReturnTest {};

// Said once, from the looks' thread, and nothing more after it.
TEST_P(FolderReturnSignalTest, SaysOnceWhenItIsBack) {
    FolderReturn awaited(folder, GetParam().entries, std::chrono::milliseconds(10));
    QSignalSpy returned(&awaited, &FolderReturn::returned);

    GetParam().bringBack(folder, away);

    ASSERT_TRUE(returned.wait(patience));
    fs::remove_all(folder);
    fs::create_directory(folder);
    // A second watch of the path, back at once, settles the looks of the first.
    FolderReturn again(folder, {}, std::chrono::milliseconds(10));
    QSignalSpy againReturned(&again, &FolderReturn::returned);
    ASSERT_TRUE(againReturned.wait(patience));
    EXPECT_EQ(returned.count(), 1);
}

std::vector<ReturnRow> returnRows() {
    return {ReturnRow{"MovedBack",
                      {},
                      [](const std::string& f, const std::string& a) { fs::rename(a, f); },
                      true},
            ReturnRow{"MadeAnew",
                      {},
                      [](const std::string& f, const std::string&) { fs::create_directory(f); },
                      true},
            ReturnRow{"RestoredWithItsSite",
                      {"index.html", "pages/"},
                      [](const std::string& f, const std::string& a) {
                          fs::copy(a, f, fs::copy_options::recursive);
                      },
                      true},
            ReturnRow{"MadeAnewWithoutItsSite",
                      {"index.html", "pages/"},
                      [](const std::string& f, const std::string&) { fs::create_directory(f); },
                      false},
            ReturnRow{"ItsPagesFolderAFile",
                      {"index.html", "pages/"},
                      [](const std::string& f, const std::string&) {
                          testkit::writeBytes(f + "/index.html", "i");
                          testkit::writeBytes(f + "/pages", "p");
                      },
                      false},
            ReturnRow{"AFileInItsPlace",
                      {},
                      [](const std::string& f, const std::string&) { testkit::writeBytes(f, "x"); },
                      false}};
}

std::vector<ReturnRow> rowsBack() {
    std::vector<ReturnRow> rows = returnRows();
    std::erase_if(rows, [](const ReturnRow& row) { return !row.back; });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Returns, FolderReturnTest, ::testing::ValuesIn(returnRows()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Returns, FolderReturnSignalTest, ::testing::ValuesIn(rowsBack()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
