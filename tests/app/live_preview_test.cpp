// SPDX-License-Identifier: MIT
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "file_io.h"
#include "folder_data.h"
#include "following_watcher.h"
#include "fresh_generation.h"
#include "fuse_mirror.h"
#include "live_preview.h"
#include "log.h"
#include "log_capture.h"
#include "looking_watcher.h"
#include "path_segments.h"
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

// The site of `notes` must hold exactly what Generate Site writes over a copy of them now.
void expectAsGenerateWrites(const testkit::TempFolder& root, const std::string& notes,
                            const std::string& site) {
    EXPECT_EQ(testkit::filesUnder(site), testkit::freshGenerationOf(notes, root / "Copy"));
    fs::remove_all(root / "Copy");
}

// The site paths a LivePreview announced, from whichever thread it announces on.
class Announced {
  public:
    LivePreview::Announce recorder() {
        return [this](std::vector<std::string> paths) {
            const std::lock_guard lock(mutex_);
            paths_.insert(paths_.end(), paths.begin(), paths.end());
        };
    }
    std::vector<std::string> paths() {
        const std::lock_guard lock(mutex_);
        return paths_;
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        paths_.clear();
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

// A generated site of three notes under a running LivePreview, whose first look at the
// notes has ended; every update's rewritten paths, and what reached the announcer.
class LivePreviewTest : public ::testing::Test {
  protected:
    explicit LivePreviewTest(LivePreview::WatcherMaker makeWatcher = {}) {
        if (makeWatcher)
            live.setWatcherMaker(std::move(makeWatcher));
        testkit::writeBytes(notes + "/a.md", "# A\n\nfirst text\n");
        testkit::writeBytes(notes + "/b.md", "# B\n\nsecond\n");
        testkit::writeBytes(notes + "/c.md", "third\n");
        site = generateFor(notes).siteFolder;
        live.setReturnPause(std::chrono::milliseconds(10));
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

    void expectSiteAsGenerateWrites() { expectAsGenerateWrites(root, notes, site); }

    // Saves `bytes` to note "a.md" and waits until every update it caused has ended.
    void saveAndSettle(SaveStyle style, const std::string& bytes) {
        updates.clear();
        testkit::save(style, notes + "/a.md", bytes);
        ASSERT_TRUE(updates.wait(patience));
        ASSERT_GE(updatesBeforeSentinel(), 1);
    }

    testkit::TempFolder root;
    const std::string notes = root / "Notes";
    std::string site;
    int sentinels = 0;
    testkit::LogCapture log; // kept from the output; updates log from their own threads
    Announced announced;
    LivePreview live{announced.recorder()};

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
    const std::vector<std::string> listedBefore = listMarkdownNames(notes);

    testkit::save(row.style, notes + "/a.md", row.bytes);
    ASSERT_TRUE(updates.wait(patience));
    const QStringList written = updates.first().at(0).toStringList();

    // Where the file system lists in creation order (tmpfs, btrfs), a note saved by a new file
    // moves in the listing, and the index, which follows the listing, is rewritten for it.
    std::vector<std::string> expected = row.written;
    if (listMarkdownNames(notes) != listedBefore &&
        std::find(expected.begin(), expected.end(), "/index.html") == expected.end())
        expected.push_back("/index.html");
    EXPECT_EQ(updatesBeforeSentinel(), row.regenerations);
    std::vector<std::string> writtenPaths;
    for (const QString& path : written)
        writtenPaths.push_back(path.toStdString());
    EXPECT_THAT(writtenPaths, UnorderedElementsAreArray(expected));
    for (const std::string& path : expected)
        EXPECT_THAT(announced.paths(), Contains(path));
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
    // Ends the folder, and returns what brings it back.
    std::function<std::function<void()>(const std::string& notes)> end;
};

void PrintTo(const FolderEnd& end, std::ostream* out) {
    *out << end.name;
}

class LiveFolderEndTest : public LivePreviewTest,
                          public ::testing::WithParamInterface<FolderEnd> {};

// The notes folder deleted or moved: watching ends, the window is told once, without a word of
// Generate Site, and what is on disk stays as it was. Once a folder stands at the path again,
// every note is looked at, the window is told, and saves are followed again.
TEST_P(LiveFolderEndTest, EndsWatchingAndFollowsTheFolderBack) {
    const auto siteBefore = testkit::filesUnder(site);
    QSignalSpy notices(&live, &LivePreview::noticeRequested);

    const std::function<void()> bringBack = GetParam().end(notes);

    ASSERT_TRUE(messages.wait(patience));
    const std::string told = messages.first().at(0).toString().toStdString();
    EXPECT_THAT(told, HasSubstr(notes));
    EXPECT_THAT(told, ::testing::Not(HasSubstr("generated again")));
    EXPECT_FALSE(live.isWatching());
    testkit::writeBytes(notes + " meanwhile.md", "x"); // beside the folder, not in it
    bringBack();
    ASSERT_TRUE(notices.wait(patience));
    EXPECT_EQ(notices.last().at(0).toString().toStdString(),
              notes + " is back: the preview follows its notes again.");
    EXPECT_TRUE(live.isWatching());
    EXPECT_EQ(testkit::filesUnder(site), siteBefore);
    // Saves meanwhile reach their pages; the index waits for the look at every note.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !live.isWarmingUp() && !live.isWarmUpWaiting(); }, patience));

    saveAndSettle(SaveStyle::RenameOver, "# A\n\nafter its return\n");
    EXPECT_THAT(testkit::readBytes(site + "/pages/a.html"), HasSubstr("after its return"));
    expectSiteAsGenerateWrites();
    EXPECT_EQ(messages.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LiveFolderEndTest,
    ::testing::Values(FolderEnd{"MovedAwayAndBack",
                                [](const std::string& notes) -> std::function<void()> {
                                    fs::rename(notes, notes + " moved");
                                    return [notes] { fs::rename(notes + " moved", notes); };
                                }},
                      FolderEnd{"DeletedAndRestoredFromABackup",
                                [](const std::string& notes) -> std::function<void()> {
                                    fs::copy(notes, notes + " backup", fs::copy_options::recursive);
                                    fs::remove_all(notes);
                                    // Whole at once, as a restore that renames into place.
                                    return [notes] {
                                        fs::copy(notes + " backup", notes + " restoring",
                                                 fs::copy_options::recursive);
                                        fs::rename(notes + " restoring", notes);
                                    };
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

class Latin1NameTest : public LivePreviewTest, public ::testing::WithParamInterface<SaveStyle> {};

// A note whose name is not UTF-8 ("café.md" in Latin-1) is followed like any other: the name
// reaches the live site as the bytes the kernel gave.
TEST_P(Latin1NameTest, ItsSavesReachItsPage) {
    const std::string note = notes + "/caf\xe9.md";
    const std::string page = site + "/pages/caf.html";
    const auto pageHolds = [&](const char* text) {
        return QTest::qWaitFor(
            [&] { return testkit::readBytes(page).find(text) != std::string::npos; }, patience);
    };
    testkit::writeBytes(note, "# Caf\n\nfirst\n");
    ASSERT_TRUE(pageHolds("first"));

    testkit::save(GetParam(), note, "# Caf\n\nsecond\n");

    EXPECT_TRUE(pageHolds("second"));
    ASSERT_GE(updatesBeforeSentinel(), 0);
    expectSiteAsGenerateWrites();
    EXPECT_EQ(messages.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Saves, Latin1NameTest,
                         ::testing::Values(SaveStyle::InPlace, SaveStyle::RenameOver,
                                           SaveStyle::VimBackup),
                         [](const auto& info) { return std::string(testkit::nameOf(info.param)); });

// What the randomised test may do to the notes folder, on a small set of names so that notes
// meet: slugs that collide, a Latin-1 name, a folder and a link among the notes.
const std::vector<std::string> propertyNames = {"a.md",       "b.md", "My Notes.md", "my-notes.md",
                                                "caf\xe9.md", "x.md", "l.md"};

enum class Kind { none, file, link, folder };

Kind kindAt(const std::string& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
        return Kind::none;
    if (S_ISLNK(info.st_mode))
        return Kind::link;
    return S_ISDIR(info.st_mode) ? Kind::folder : Kind::file;
}

// One random step of a person or a tool on the folder; returns what it did, for the trace.
// The names it changed go to `touched`.
std::string randomStep(std::mt19937& random, const std::string& notes,
                       std::vector<std::string>& touched) {
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const std::string name = propertyNames[pick(propertyNames.size())];
    const std::string path = notes + "/" + name;
    touched.push_back(name);
    static const std::vector<std::string> words = {"alpha",  "beta",   "*gamma*", "# Delta",
                                                   "- item", "`code`", "\n\n",    "epsilon"};
    std::string text;
    for (std::size_t i = pick(12); i > 0; --i)
        text += words[pick(words.size())] + " ";
    const Kind kind = kindAt(path);
    const std::size_t step = pick(10);
    if (kind == Kind::folder) {
        fs::remove_all(path);
        return "remove the folder " + name;
    }
    if (kind == Kind::none && step < 7) {
        testkit::writeBytes(path, text);
        return "create " + name;
    }
    if (kind == Kind::none && step == 7) {
        fs::create_directory(path);
        return "make a folder " + name;
    }
    if (kind == Kind::none) {
        const std::string target = propertyNames[pick(propertyNames.size())];
        fs::create_symlink(target, path);
        return "link " + name + " to " + target;
    }
    if (kind == Kind::link || step == 0) {
        fs::remove(path);
        return "delete " + name;
    }
    if (step == 1) {
        const std::string other = propertyNames[pick(propertyNames.size())];
        if (other != name && kindAt(notes + "/" + other) != Kind::folder) {
            touched.push_back(other);
            fs::rename(path, notes + "/" + other);
            return "rename " + name + " over " + other;
        }
    }
    static const std::vector<SaveStyle> styles = testkit::allSaveStyles();
    const SaveStyle style = styles[pick(styles.size())];
    testkit::save(style, path, text);
    return "save " + name + " " + std::string(testkit::nameOf(style));
}

// Every file of the site by path, with its inode, change time and bytes: what a later look
// compares.
struct SiteFile {
    ino_t inode = 0;
    std::int64_t changed = 0; // nanoseconds: a freed inode may come back for the next write
    std::string bytes;
    bool isOtherFileThan(const SiteFile& other) const {
        return inode != other.inode || changed != other.changed;
    }
};
using SiteFiles = std::map<std::string, SiteFile>;

SiteFiles siteFilesOf(const std::string& site) {
    SiteFiles files;
    for (const auto& [path, bytes] : testkit::filesUnder(site)) {
        struct stat info{};
        ::stat((site + "/" + path).c_str(), &info);
        files["/" + path] = {
            info.st_ino, std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec,
            bytes};
    }
    return files;
}

// The seeds CI runs; VELMORA_LIVE_SEEDS=FIRST-LAST runs those instead (README, "Testing the
// live preview at length").
std::vector<unsigned> propertySeeds() {
    unsigned first = 1, last = 4;
    if (const char* range = std::getenv("VELMORA_LIVE_SEEDS")) {
        const std::string text = range;
        const auto dash = text.find('-');
        first = static_cast<unsigned>(std::stoul(text.substr(0, dash)));
        last = dash == std::string::npos ? first
                                         : static_cast<unsigned>(std::stoul(text.substr(dash + 1)));
    }
    std::vector<unsigned> seeds;
    for (unsigned seed = first; seed <= last; ++seed)
        seeds.push_back(seed);
    return seeds;
}

// How the property test's folder is followed: by events; by looks alone, as where the system
// gives none; by events and looks, with the events of some steps withheld, as a mount's events
// miss what another machine writes.
enum class Following { events, looks, someEventsWithheld };

const char* nameOf(Following following) {
    switch (following) {
    case Following::events:
        return "Events";
    case Following::looks:
        return "Looks";
    case Following::someEventsWithheld:
        return "SomeEventsWithheld";
    }
    return "";
}

// Passes an event watcher's reports on, but for the names withheld: their changes reach the
// preview only through a look.
class Withholding : public FolderWatcher {
  public:
    using Names = std::shared_ptr<std::set<std::string>>;

    Withholding(std::unique_ptr<FolderWatcher> events, Names withheld)
        : events_(std::move(events)), withheld_(std::move(withheld)) {
        connect(events_.get(), &FolderWatcher::namesChanged, this,
                [this](QByteArrayList names, bool entriesChanged) {
                    names.removeIf([&](const QByteArray& name) {
                        return withheld_->contains(name.toStdString());
                    });
                    if (!names.isEmpty())
                        emit namesChanged(names, entriesChanged);
                });
        connect(events_.get(), &FolderWatcher::rescanNeeded, this, &FolderWatcher::rescanNeeded);
        connect(events_.get(), &FolderWatcher::siteRemoved, this, &FolderWatcher::siteRemoved);
        connect(events_.get(), &FolderWatcher::folderGone, this, &FolderWatcher::folderGone);
    }

  private:
    std::unique_ptr<FolderWatcher> events_;
    Names withheld_;
};

constexpr LookingPace quickLooks{.least = std::chrono::milliseconds(20)};

LivePreview::WatcherMaker watcherFor(Following following, const Withholding::Names& withheld) {
    switch (following) {
    case Following::events:
        return {};
    case Following::looks:
        return [](const std::string& notes, const std::string& site) {
            return std::make_unique<LookingWatcher>(notes, site, quickLooks);
        };
    case Following::someEventsWithheld:
        return [withheld](const std::string& notes, const std::string& site) {
            auto events =
                std::make_unique<Withholding>(openEventWatches(notes, site)->watcher(), withheld);
            return std::make_unique<FollowingWatcher>(
                std::move(events), std::make_unique<LookingWatcher>(notes, site, quickLooks),
                FolderWatcher::Way{});
        };
    }
    return {};
}

using PropertyRow = std::tuple<Following, unsigned>;

// A base of its own, so that it is made before the preview starts.
struct WithheldNames {
    Withholding::Names withheld = std::make_shared<std::set<std::string>>();
};

class LivePropertyTest : protected WithheldNames,
                         public LivePreviewTest,
                         public ::testing::WithParamInterface<PropertyRow> {
  protected:
    LivePropertyTest() : LivePreviewTest(watcherFor(std::get<Following>(GetParam()), withheld)) {}

    // Waits until every step so far has been handled. A look that sees the sentinel may have
    // begun before the last step; the next one cannot have. So that it is a look that sees each
    // sentinel, their events are withheld too.
    bool settle() {
        const int looks = std::get<Following>(GetParam()) == Following::events ? 1 : 2;
        withheld->insert("zz.md");
        for (int look = 0; look < looks; ++look) {
            updates.clear();
            if (updatesBeforeSentinel() < 0)
                return false;
        }
        withheld->clear();
        return true;
    }

    // After a quiet period: the site holds what a fresh Generate Site writes for the folder as
    // it stands, in its listing order, besides the pages of notes since deleted, and nothing
    // else; every path the log named since the last look was written, and every file that
    // changed was named.
    void checkQuietSite(const std::string& trace) {
        SCOPED_TRACE(trace);
        const SiteFiles now = siteFilesOf(site);
        for (const auto& [path, bytes] : testkit::freshGenerationOf(notes, root / "Fresh"))
            EXPECT_EQ(now.count("/" + path) ? now.at("/" + path).bytes : "<missing>", bytes)
                << path;
        for (const auto& [path, file] : now) {
            EXPECT_TRUE(path == "/index.html" || path.starts_with("/pages/")) << path;
            EXPECT_FALSE(isTemporaryFileName(fileNameOf(path))) << path;
        }
        std::set<std::string> logged;
        for (const std::string& line : liveLog->lines()) {
            const std::string start = "Regenerated in " + site + ": ";
            ASSERT_TRUE(line.starts_with(start)) << line;
            for (std::size_t at = start.size(); at < line.size();) {
                const std::size_t end = std::min(line.find(", ", at), line.size());
                logged.insert(line.substr(at, end - at));
                at = end + 2;
            }
        }
        for (const std::string& path : logged) {
            const auto before = last.find(path);
            EXPECT_TRUE(now.count(path) &&
                        (before == last.end() || now.at(path).isOtherFileThan(before->second)))
                << path << " was logged as written but was not";
        }
        for (const auto& [path, file] : now) {
            const auto before = last.find(path);
            if (before == last.end() || before->second.bytes != file.bytes) {
                EXPECT_TRUE(logged.count(path)) << path << " changed unlogged";
            }
        }
        last = now;
        captureLogAfresh();
    }

    // The log from one look to the next; the last capture goes before the next begins, so each
    // puts back the sink it found.
    void captureLogAfresh() {
        liveLog.reset();
        liveLog = std::make_unique<testkit::LogCapture>();
    }

    SiteFiles last;
    std::unique_ptr<testkit::LogCapture> liveLog;
};

// Seeded random sequences of a few hundred steps (saves of every style, notes made, deleted,
// touched, renamed over one another, a folder and a link among them) with quiet periods
// between some of them. Only the seed is needed to replay a failure's sequence.
TEST_P(LivePropertyTest, AfterEveryQuietPeriodTheSiteIsAFreshGeneration) {
    const unsigned seed = std::get<unsigned>(GetParam());
    const bool withholds = std::get<Following>(GetParam()) == Following::someEventsWithheld;
    SCOPED_TRACE("seed " + std::to_string(seed) + " (VELMORA_LIVE_SEEDS=" + std::to_string(seed) +
                 " replays it)");
    std::mt19937 random(seed);
    last = siteFilesOf(site);
    captureLogAfresh();
    std::string trace;
    for (int step = 0, quiet = 0; step < 300; ++step) {
        std::vector<std::string> touched;
        trace += std::to_string(step) + ": " + randomStep(random, notes, touched);
        if (withholds && random() % 3 == 0) {
            withheld->insert(touched.begin(), touched.end());
            trace += " (its events withheld)";
        }
        trace += "\n";
        if (++quiet < std::uniform_int_distribution<int>(1, 40)(random))
            continue;
        quiet = 0;
        updates.clear();
        ASSERT_TRUE(settle()) << trace;
        checkQuietSite(trace);
        if (HasFailure())
            return;
    }
    EXPECT_EQ(messages.count(), 0) << messages.first().at(0).toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seeds, LivePropertyTest,
                         ::testing::Combine(::testing::Values(Following::events, Following::looks,
                                                              Following::someEventsWithheld),
                                            ::testing::ValuesIn(propertySeeds())),
                         [](const auto& info) {
                             return std::string(nameOf(std::get<Following>(info.param))) +
                                    std::to_string(std::get<unsigned>(info.param));
                         });

// Generate Site of the served site while an update is in flight stops that update and starts
// another warm-up, which may end first: its state must still be taken over once the stopped
// update ends, or the site would wait for the next save.
TEST(LivePreviewRestartTest, AWarmUpThatEndsBeforeTheStoppedUpdateIsTakenOver) {
    testkit::TempFolder root;
    const std::string notes = root / "Notes";
    testkit::writeBytes(notes + "/a.md", "# A\n\nfirst text\n");
    testkit::writeBytes(notes + "/b.md", "# B\n\nsecond\n");
    const std::string site = generateFor(notes).siteFolder;
    testkit::LogCapture quiet;
    std::mutex mutex;
    std::condition_variable_any changed;
    bool holding = false; // the next announcement waits until released
    bool held = false;
    LivePreview live([&](const std::vector<std::string>&) {
        std::unique_lock lock(mutex);
        if (!holding)
            return;
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !holding; });
    });
    QSignalSpy updates{&live, &LivePreview::updateFinished};
    live.start(site);
    ASSERT_TRUE(updates.wait(patience)) << "the first look never ended";
    updates.clear();

    {
        const std::lock_guard lock(mutex);
        holding = true;
    }
    testkit::writeBytes(notes + "/a.md", "# A\n\nsaved before Generate Site\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard lock(mutex);
            return held;
        },
        patience))
        << "the save's update never told its page";
    ASSERT_TRUE(live.siteGenerated(site));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.isWarmUpWaiting(); }, patience))
        << "the warm-up never ended";
    {
        const std::lock_guard lock(mutex);
        holding = false;
    }
    changed.notify_all();

    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !updates.isEmpty() &&
                   updates.last().at(0).toStringList().contains("/index.html");
        },
        patience))
        << "the warm-up was never taken over";
    EXPECT_FALSE(live.isWarmingUp());
    expectAsGenerateWrites(root, notes, site);
}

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

// A generated site of many notes and a preview of it whose warm-up, once started, is held
// after its first note until the test lets it go.
class LiveWarmUpTest : public ::testing::Test {
  protected:
    // `giveWay`: how long a save holds the warm-up back.
    explicit LiveWarmUpTest(std::chrono::milliseconds giveWay = std::chrono::milliseconds(500))
        : live(std::make_unique<LivePreview>(announced.recorder(), nullptr,
                                             std::chrono::milliseconds(300), giveWay)) {
        for (int i = 0; i < 40; ++i)
            testkit::writeBytes(notes + "/n" + std::to_string(i) + ".md", "# N\n\ntext\n");
        testkit::writeBytes(notes + "/a.md", "# A\n\nfirst text\n");
        site = generateFor(notes).siteFolder;
        live->setWarmUpProgress([this](std::size_t, std::size_t, std::stop_token stop) {
            std::unique_lock lock(mutex);
            ++told;
            changed.notify_all();
            // Held until released or told to stop; bounded, so that a failing test cannot leave
            // the warm-up's thread waiting.
            changed.wait_for(lock, stop, std::chrono::milliseconds(patience),
                             [&] { return released; });
        });
    }
    ~LiveWarmUpTest() override { release(); }

    // The warm-up begins once the watcher made off this thread is delivered to it: the wait
    // goes on with this thread's events.
    bool waitUntilHeld() {
        return QTest::qWaitFor([&] { return notesTold() > 0; }, patience);
    }
    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    int notesTold() {
        const std::lock_guard lock(mutex);
        return told;
    }
    bool waitForUpdateWriting(const QString& path) {
        return QTest::qWaitFor(
            [&] {
                return std::ranges::any_of(updates, [&](const QList<QVariant>& update) {
                    return update.at(0).toStringList().contains(path);
                });
            },
            patience);
    }
    testkit::TempFolder root;
    const std::string notes = root / "Notes";
    std::string site;
    testkit::LogCapture log; // kept from the output; updates log from their own threads
    std::mutex mutex;
    std::condition_variable_any changed;
    int told = 0;
    bool released = false;
    Announced announced;
    std::unique_ptr<LivePreview> live;
    QSignalSpy updates{live.get(), &LivePreview::updateFinished};
    QSignalSpy messages{live.get(), &LivePreview::messageRequested};
};

class WarmUpSaveTest : public LiveWarmUpTest, public ::testing::WithParamInterface<SaveStyle> {};

// The save is shown, its tab told, while the warm-up is still held; once let go, the index
// follows and the site is what Generate Site writes.
TEST_P(WarmUpSaveTest, IsShownBeforeTheWarmUpEnds) {
    live->start(site);
    ASSERT_TRUE(waitUntilHeld());
    const std::string index = testkit::readBytes(site + "/index.html");

    testkit::save(GetParam(), notes + "/a.md", "# A\n\nnew text\n");
    ASSERT_TRUE(waitForUpdateWriting("/pages/a.html"));

    EXPECT_TRUE(live->isWarmingUp());
    EXPECT_EQ(notesTold(), 1);
    EXPECT_THAT(testkit::readBytes(site + "/pages/a.html"), HasSubstr("new text"));
    EXPECT_THAT(announced.paths(), Contains("/pages/a.html"));
    EXPECT_EQ(testkit::readBytes(site + "/index.html"), index);
    release();
    ASSERT_TRUE(waitForUpdateWriting("/index.html"));
    EXPECT_FALSE(live->isWarmingUp());
    EXPECT_THAT(announced.paths(), Contains("/index.html"));
    expectAsGenerateWrites(root, notes, site);
    EXPECT_EQ(messages.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Styles, WarmUpSaveTest,
                         ::testing::Values(SaveStyle::InPlace, SaveStyle::RenameOver,
                                           SaveStyle::DeleteCreate),
                         [](const auto& info) { return std::string(testkit::nameOf(info.param)); });

// A save holds the warm-up back while its tab reloads, here for longer than any test runs.
class WarmUpGivingWayTest : public LiveWarmUpTest {
  protected:
    WarmUpGivingWayTest() : LiveWarmUpTest(std::chrono::hours(1)) {}
};

// Let go after the save, the warm-up reads no further note; Stop Server still ends it at once,
// and the index, which waits for the warm-up, is as it was.
TEST_F(WarmUpGivingWayTest, ASaveHoldsTheWarmUpBackAndStopServerStillEndsIt) {
    live->start(site);
    ASSERT_TRUE(waitUntilHeld());
    const std::string index = testkit::readBytes(site + "/index.html");
    testkit::save(SaveStyle::InPlace, notes + "/a.md", "# A\n\nnew text\n");
    ASSERT_TRUE(waitForUpdateWriting("/pages/a.html"));

    release();
    live->stop();
    live.reset(); // waits for the warm-up's end

    EXPECT_EQ(notesTold(), 1);
    EXPECT_EQ(testkit::readBytes(site + "/index.html"), index);
    EXPECT_EQ(messages.count(), 0);
}

// How the warm-up is ended: Stop Server, or the window closing.
enum class WarmUpEnd { stop, quit };

class WarmUpEndTest : public LiveWarmUpTest, public ::testing::WithParamInterface<WarmUpEnd> {};

// Ended while held, the warm-up looks at no further note; the site is as it was, with no
// temporary file, and nothing more is written. The stop itself lets the held warm-up go: a
// release first would let it run on to further notes before the window closed.
TEST_P(WarmUpEndTest, EndsAtOnceAndLeavesTheSiteAsItWas) {
    const auto before = testkit::filesUnder(site);
    live->start(site);
    ASSERT_TRUE(waitUntilHeld());

    if (GetParam() == WarmUpEnd::stop)
        live->stop();
    live.reset(); // waits for the warm-up's end
    EXPECT_EQ(notesTold(), 1);
    EXPECT_EQ(testkit::filesUnder(site), before);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(messages.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, WarmUpEndTest, ::testing::Values(WarmUpEnd::stop, WarmUpEnd::quit),
                         [](const auto& info) {
                             return info.param == WarmUpEnd::stop ? "StopServer" : "Quit";
                         });

TEST(LivePreviewStartTest, AFolderThatCannotBeWatchedIsToldAndNamed) {
    testkit::TempFolder root;
    LivePreview live;
    QSignalSpy messages(&live, &LivePreview::messageRequested);

    live.start(root / "missing/missing site");

    ASSERT_TRUE(messages.count() > 0 || messages.wait(patience));
    EXPECT_THAT(messages.first().at(0).toString().toStdString(), HasSubstr(root / "missing"));
    EXPECT_FALSE(live.isWatching());
}

// Notes on a mount that has stopped answering (bindfs, its process stopped): Preview, Stop
// Server and Preview again return at once, on the window's thread, and the window's events go
// on. Should a call wait on the mount after all, a watchdog lets the mount answer after the
// tests' patience, so that the test fails rather than hangs.
TEST(LivePreviewStartTest, NeverWaitsOnAMountThatStoppedAnswering) {
    testkit::LogCapture log;
    testkit::TempFolder root;
    testkit::writeBytes(root / "Store/Notes/a.md", "# A\n");
    std::optional<testkit::FuseMirror> mirror;
    try {
        testkit::requireFuse();
        mirror.emplace(root / "Store", root / "Mount", root / "bindfs.log");
    } catch (const testkit::Unavailable& reason) {
        GTEST_SKIP() << reason.what();
    }
    const std::string site = generateFor(root / "Mount/Notes").siteFolder;
    mirror->hang();
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false, rescued = false;
    std::jthread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::milliseconds(patience), [&] { return returned; })) {
            rescued = true;
            mirror->release();
        }
    });
    LivePreview live;
    QTimer tick;
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);

    live.start(site);
    live.stop();
    live.start(site);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, patience))
        << "the window's events stopped";
    live.stop();

    {
        const std::lock_guard lock(mutex);
        returned = true;
    }
    done.notify_all();
    watchdog.join();
    EXPECT_FALSE(rescued) << "a call waited on the mount until the watchdog let it answer";
    mirror->release();
}

} // namespace
} // namespace velmora
