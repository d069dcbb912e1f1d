// SPDX-License-Identifier: MIT
// The live site against the ways editors save a note: after each update the site must be what a
// fresh Generate Site over the same notes writes, and the update must have written only the
// files the change needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "child_process.h"
#include "errors.h"
#include "folder_data.h"
#include "fresh_generation.h"
#include "live_site.h"
#include "live_warm_up.h"
#include "log_capture.h"
#include "note_names.h"
#include "path_segments.h"
#include "save_styles.h"
#include "site.h"
#include "site_lock.h"
#include "slug_census.h"
#include "temp_folder.h"
#include "text_ops.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;
using testkit::filesUnder;
using testkit::readBytes;
using testkit::TempFolder;
using testkit::temporaryFilesIn;
using testkit::writeBytes;

using Files = std::map<std::string, std::string>;
using Step = std::function<void(const std::string& notes)>;

const std::string longTail = "\n\n" + std::string(250, 'w');
const std::string bText = "second note" + longTail;
const std::string bEdited = "second note, edited" + longTail;

void writeInPlace(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(text.size())), 0);
    ::close(fd);
}

void rename(const std::string& from, const std::string& to) {
    ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0) << from;
}

void remove(const std::string& path) {
    ASSERT_EQ(::unlink(path.c_str()), 0) << path;
}

// A notes folder "Notes" with three notes, its site generated once.
class LiveSiteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(notes.c_str(), 0755), 0);
        writeBytes(notes + "/a.md", "# First\n\nfirst note");
        writeBytes(notes + "/b.md", bText);
        writeBytes(notes + "/c.md", "third *note*");
    }

    void generate() {
        FolderData data{.markdownFolder = notes};
        loadMarkdownFiles(data);
        ASSERT_NO_THROW(generateSite(data));
    }

    // The site Generate Site writes over `before` (the site's files earlier) for the notes as
    // they are now, listed in the live folder's order, made in another folder.
    Files freshGeneration(const Files& before) const {
        return testkit::freshGenerationOf(notes, root / "fresh", before);
    }

    std::string site() const { return notes + "/Notes site"; }
    std::string page(const std::string& slug) const { return site() + "/pages/" + slug; }

    TempFolder root;
    std::string notes = root / "Notes";
    testkit::LogCapture log;
};

// A save of b.md as an editor does it, in steps the watcher may report apart (an update runs
// after each), and what the last update must write.
struct SaveCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::string> written;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveStyleTest : public LiveSiteTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveStyleTest, WritesWhatTheChangeNeedsAndMatchesAFreshGeneration) {
    const SaveCase& c = GetParam();
    generate();
    LiveSite live(site());
    ASSERT_THAT(live.update({}, true).writtenPaths, IsEmpty());
    const Files before = filesUnder(site());

    LiveUpdate last;
    for (const Step& step : c.steps) {
        step(notes);
        last = live.update({"b.md", "d.md"}, false);
    }

    EXPECT_THAT(last.writtenPaths, UnorderedElementsAreArray(c.written));
    EXPECT_THAT(last.failures, IsEmpty());
    EXPECT_EQ(filesUnder(site()), freshGeneration(before));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveStyleTest,
    ::testing::Values(
        SaveCase{"InPlace",
                 {[](const std::string& n) { writeInPlace(n + "/b.md", bEdited); }},
                 {"/pages/b.html", "/index.html"}},
        SaveCase{"TruncateThenWrite",
                 {[](const std::string& n) { writeInPlace(n + "/b.md", ""); },
                  [](const std::string& n) { writeInPlace(n + "/b.md", bEdited); }},
                 {"/pages/b.html", "/index.html"}},
        SaveCase{"RenameOver",
                 {[](const std::string& n) {
                     writeBytes(n + "/.b.md.swx", bEdited);
                     rename(n + "/.b.md.swx", n + "/b.md");
                 }},
                 {"/pages/b.html", "/index.html"}},
        SaveCase{"VimStyleBackup",
                 {[](const std::string& n) { rename(n + "/b.md", n + "/b.md~"); },
                  [](const std::string& n) {
                      writeBytes(n + "/b.md", bEdited);
                      remove(n + "/b.md~");
                  }},
                 {"/pages/b.html", "/index.html"}},
        SaveCase{"DeleteThenCreate",
                 {[](const std::string& n) { remove(n + "/b.md"); },
                  [](const std::string& n) { writeBytes(n + "/b.md", bEdited); }},
                 {"/pages/b.html", "/index.html"}},
        SaveCase{"Touch",
                 {[](const std::string& n) {
                     ASSERT_EQ(::utimensat(AT_FDCWD, (n + "/b.md").c_str(), nullptr, 0), 0);
                 }},
                 {}},
        SaveCase{
            "IdenticalBytes", {[](const std::string& n) { writeBytes(n + "/b.md", bText); }}, {}},
        SaveCase{"ChangeBeyondTheExcerpt",
                 {[](const std::string& n) { writeBytes(n + "/b.md", bText + " tail"); }},
                 {"/pages/b.html"}},
        SaveCase{"NewNote",
                 {[](const std::string& n) { writeBytes(n + "/d.md", "fourth"); }},
                 {"/pages/d.html", "/index.html"}},
        SaveCase{"DeletedNoteKeepsItsPage",
                 {[](const std::string& n) { remove(n + "/b.md"); }},
                 {"/index.html"}},
        SaveCase{"DeletedAndSavedBackUnchanged",
                 {[](const std::string& n) { remove(n + "/b.md"); },
                  [](const std::string& n) { writeBytes(n + "/b.md", bText); }},
                 {"/index.html"}}),
    [](const auto& info) { return info.param.name; });

// Changes the watcher reports as writes in place only, so the update keeps the last listing.
struct InPlaceCase {
    std::string name;
    Step step;
    std::vector<std::string> reported;
    std::vector<std::string> written;
};

void PrintTo(const InPlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class InPlaceTest : public LiveSiteTest, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceTest, KeepsTheListingOnlyWhereItCannotHaveChanged) {
    const InPlaceCase& c = GetParam();
    generate();
    LiveSite live(site());
    ASSERT_THAT(live.update({}, true).writtenPaths, IsEmpty());
    const Files before = filesUnder(site());

    c.step(notes);
    const LiveUpdate update = live.update(c.reported, false, {}, false);

    EXPECT_THAT(update.writtenPaths, UnorderedElementsAreArray(c.written));
    EXPECT_EQ(filesUnder(site()), freshGeneration(before));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, InPlaceTest,
    ::testing::Values(
        InPlaceCase{"AWrite",
                    [](const std::string& notes) { writeBytes(notes + "/b.md", "# Changed\n"); },
                    {"b.md"},
                    {"/pages/b.html", "/index.html"}},
        InPlaceCase{"TwoWritesReportedOutOfOrder",
                    [](const std::string& notes) {
                        writeBytes(notes + "/c.md", "# C changed\n");
                        writeBytes(notes + "/a.md", "# A changed\n");
                    },
                    {"c.md", "a.md", "c.md"},
                    {"/pages/a.html", "/pages/c.html", "/index.html"}},
        // A name the last listing lacks was made since: the folder is listed after all.
        InPlaceCase{"ANameTheListingLacks",
                    [](const std::string& notes) {
                        writeBytes(notes + "/b.md", "# Changed\n");
                        writeBytes(notes + "/d.md", "# New\n");
                    },
                    {"b.md", "d.md"},
                    {"/pages/b.html", "/pages/d.html", "/index.html"}}),
    [](const auto& info) { return info.param.name; });

// Edits in place that change index entries, each followed by an update: where the listing stays,
// the entries are replaced inside the last index text, which must still be the index a fresh
// generation writes after every one of them.
struct EntryEditsCase {
    std::string name;
    std::vector<Files> updates; // per update, the notes written and their new text
    // A fourth note that fails until an update writes it, so that it has no entry at first;
    // Generate Site stops on it, so the index is compared only once it reads.
    bool withAFailingNote = false;
};

void PrintTo(const EntryEditsCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryEditsTest : public LiveSiteTest, public ::testing::WithParamInterface<EntryEditsCase> {};

TEST_P(EntryEditsTest, TheIndexStaysWhatAFreshGenerationWrites) {
    const EntryEditsCase& c = GetParam();
    generate();
    bool failing = c.withAFailingNote;
    if (failing)
        writeBytes(notes + "/d.md", "not UTF-8 \xff");
    LiveSite live(site());
    live.update({}, true);
    const Files before = filesUnder(site());

    for (std::size_t k = 0; k < c.updates.size(); ++k) {
        std::vector<std::string> reported;
        for (const auto& [name, text] : c.updates[k]) {
            writeBytes(notes + "/" + name, text);
            reported.push_back(name);
            failing = failing && name != "d.md";
        }
        const LiveUpdate update = live.update(reported, false, {}, false);

        EXPECT_THAT(update.writtenPaths, ::testing::Contains("/index.html")) << "update " << k;
        if (!failing) {
            EXPECT_EQ(readBytes(site() + "/index.html"), freshGeneration(before).at("index.html"))
                << "update " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EntryEditsTest,
    ::testing::Values(
        EntryEditsCase{"TheFirstEntryGrows", {{{"a.md", "# First\n\nfirst note, now longer"}}}},
        EntryEditsCase{"TheLastEntryShrinks", {{{"c.md", "3"}}}},
        EntryEditsCase{"AnEntryKeepsItsLength", {{{"b.md", "SECOND note" + longTail}}}},
        EntryEditsCase{"AnEarlierEntryGrowsThenLaterOnesChange",
                       {{{"a.md", "# First\n\n" + std::string(80, 'a')}},
                        {{"b.md", "b, shorter"}},
                        {{"c.md", "third, longer than it was"}},
                        {{"a.md", "a"}}}},
        EntryEditsCase{"SeveralInOneUpdate",
                       {{{"a.md", "a grew by a good deal"}, {"c.md", "c"}},
                        {{"a.md", "a"}, {"b.md", "b grew"}, {"c.md", "c grew as well"}}}},
        EntryEditsCase{"ANoteGetsItsFirstEntry",
                       {{{"b.md", "b changed first"}},
                        {{"d.md", "fourth, now readable"}},
                        {{"b.md", "b changed again"}, {"d.md", "fourth, and again"}}},
                       true}),
    [](const auto& info) { return info.param.name; });

TEST_F(LiveSiteTest, EachUpdateThatWritesLogsOneLineNamingWhatItWrote) {
    generate();
    LiveSite live(site());
    live.update({}, true);
    writeBytes(notes + "/b.md", bEdited);
    const LiveUpdate changed = live.update({"b.md"}, false);
    live.update({"b.md"}, false);

    std::vector<std::string> regenerated;
    for (const std::string& line : log.lines()) {
        if (line.starts_with("Regenerated"))
            regenerated.push_back(line);
    }
    ASSERT_EQ(changed.writtenPaths.size(), 2u);
    EXPECT_THAT(regenerated, ElementsAre("Regenerated in " + site() + ": " +
                                         changed.writtenPaths[0] + ", " + changed.writtenPaths[1]));
}

// The first update over a site written earlier, and by whatever else since: only files that
// differ from what Generate Site would write now are rewritten.
struct FirstUpdateCase {
    std::string name;
    std::function<void(const std::string& notes)> meanwhile;
    std::vector<std::string> written;
};

void PrintTo(const FirstUpdateCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstUpdateTest : public LiveSiteTest,
                        public ::testing::WithParamInterface<FirstUpdateCase> {};

TEST_P(FirstUpdateTest, RewritesOnlyWhatDiffers) {
    const FirstUpdateCase& c = GetParam();
    generate();
    const Files before = filesUnder(site());
    c.meanwhile(notes);

    LiveSite live(site());
    const LiveUpdate first = live.update({}, false);

    EXPECT_THAT(first.writtenPaths, UnorderedElementsAreArray(c.written));
    EXPECT_EQ(filesUnder(site()), freshGeneration(before));
}

INSTANTIATE_TEST_SUITE_P(
    Sites, FirstUpdateTest,
    ::testing::Values(
        FirstUpdateCase{"Untouched", [](const std::string&) {}, {}},
        FirstUpdateCase{"APageAltered",
                        [](const std::string& n) {
                            writeBytes(n + "/Notes site/pages/c.html", "changed by hand");
                        },
                        {"/pages/c.html"}},
        FirstUpdateCase{"TheIndexRemoved",
                        [](const std::string& n) { remove(n + "/Notes site/index.html"); },
                        {"/index.html"}},
        FirstUpdateCase{"ANoteEditedUnreported",
                        [](const std::string& n) { writeBytes(n + "/a.md", "# First\n\nnew"); },
                        {"/pages/a.html", "/index.html"}},
        FirstUpdateCase{"TemporaryFilesOfAKilledWriter",
                        [](const std::string& n) {
                            writeBytes(n + "/Notes site/pages/.velmora-abcd1234.tmp", "half");
                        },
                        {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LiveSiteTest, TheFirstUpdateRemovesLeftoverTemporaryFiles) {
    generate();
    writeBytes(page(".velmora-abcd1234.tmp"), "half a page");
    LiveSite(site()).update({}, false);
    EXPECT_FALSE(std::filesystem::exists(page(".velmora-abcd1234.tmp")));
}

// Two notes whose slugs collide: the page is the later one's in list order. What happens to
// the page and the index when one of them changes or goes.
struct CollisionCase {
    std::string name;
    bool later;  // the later note of the two in list order, else the earlier
    bool remove; // deleted, else edited
    std::vector<std::string> written;
};

void PrintTo(const CollisionCase& c, std::ostream* os) {
    *os << c.name;
}

class SlugCollisionTest : public LiveSiteTest,
                          public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(SlugCollisionTest, ThePageFollowsTheLastNoteInListOrder) {
    const CollisionCase& c = GetParam();
    writeBytes(notes + "/My Notes.md", "spaced");
    writeBytes(notes + "/my-notes.md", "dashed");
    generate();
    std::vector<std::string> colliding;
    for (const std::string& file : listMarkdownFiles(notes)) {
        if (slugFor(file) == "my-notes.html")
            colliding.emplace_back(fileNameOf(file));
    }
    ASSERT_EQ(colliding.size(), 2u);
    LiveSite live(site());
    live.update({}, true);
    const Files before = filesUnder(site());

    const std::string& target = c.later ? colliding[1] : colliding[0];
    if (c.remove)
        remove(notes + "/" + target);
    else
        writeBytes(notes + "/" + target, "edited");
    const LiveUpdate update = live.update({target}, false);

    EXPECT_THAT(update.writtenPaths, UnorderedElementsAreArray(c.written));
    EXPECT_EQ(filesUnder(site()), freshGeneration(before));
}

INSTANTIATE_TEST_SUITE_P(
    Collisions, SlugCollisionTest,
    ::testing::Values(CollisionCase{"LaterDeletedBringsBackTheEarlier",
                                    true,
                                    true,
                                    {"/pages/my-notes.html", "/index.html"}},
                      CollisionCase{
                          "LaterEdited", true, false, {"/pages/my-notes.html", "/index.html"}},
                      CollisionCase{"EarlierDeleted", false, true, {"/index.html"}},
                      CollisionCase{"EarlierEditedLeavesThePage", false, false, {"/index.html"}}),
    [](const auto& info) { return info.param.name; });

// A note of a shared slug saved by a new file, which moves it in the listing where the file system
// lists in creation order (tmpfs, btrfs): the page goes to whichever of the two is now last,
// though no note's bytes need change for it. Elsewhere the order stays, and so does the page.
struct ResaveCase {
    std::string name;
    bool later; // the later note of the two in list order, else the earlier
    testkit::SaveStyle style;
    bool sameBytes; // saved back as it was, else edited
    // Saved while a warm-up reads the notes, and reported to the update that takes it over,
    // which then holds the warm-up's listing order against the folder's.
    bool duringWarmUp = false;
};

void PrintTo(const ResaveCase& c, std::ostream* os) {
    *os << c.name;
}

class CollidingResaveTest : public LiveSiteTest,
                            public ::testing::WithParamInterface<ResaveCase> {};

TEST_P(CollidingResaveTest, ThePageFollowsTheListingAsItNowStands) {
    const ResaveCase& c = GetParam();
    writeBytes(notes + "/My Notes.md", "spaced");
    writeBytes(notes + "/my-notes.md", "dashed");
    generate();
    std::vector<std::string> colliding;
    for (const std::string& name : listMarkdownNames(notes)) {
        if (slugFor(name) == "my-notes.html")
            colliding.push_back(name);
    }
    ASSERT_EQ(colliding.size(), 2u);
    LiveSite live(site());
    std::optional<WarmState> warm;
    if (c.duringWarmUp)
        warm = warmUpLiveState(site(), {});
    else
        live.update({}, true);
    const Files before = filesUnder(site());

    const std::string& target = c.later ? colliding[1] : colliding[0];
    const std::string path = notes + "/" + target;
    testkit::save(c.style, path, c.sameBytes ? readBytes(path) : "edited");
    const LiveUpdate update =
        warm ? live.adoptWarmUp(std::move(*warm), {target}) : live.update({target}, false);

    EXPECT_THAT(update.failures, IsEmpty());
    EXPECT_EQ(filesUnder(site()), freshGeneration(before));
}

INSTANTIATE_TEST_SUITE_P(
    Resaves, CollidingResaveTest,
    ::testing::Values(
        ResaveCase{"EarlierRenamedOverUnchanged", false, testkit::SaveStyle::RenameOver, true},
        ResaveCase{"EarlierRenamedOverEdited", false, testkit::SaveStyle::RenameOver, false},
        ResaveCase{"EarlierVimBackupUnchanged", false, testkit::SaveStyle::VimBackup, true},
        ResaveCase{"EarlierDeletedAndCreatedEdited", false, testkit::SaveStyle::DeleteCreate,
                   false},
        ResaveCase{"LaterRenamedOverUnchanged", true, testkit::SaveStyle::RenameOver, true},
        ResaveCase{"LaterRenamedOverEdited", true, testkit::SaveStyle::RenameOver, false},
        ResaveCase{"LaterVimBackupUnchanged", true, testkit::SaveStyle::VimBackup, true},
        ResaveCase{"LaterDeletedAndCreatedEdited", true, testkit::SaveStyle::DeleteCreate, false},
        ResaveCase{"EarlierRenamedOverDuringTheWarmUp", false, testkit::SaveStyle::RenameOver, true,
                   true},
        ResaveCase{"LaterRenamedOverDuringTheWarmUp", true, testkit::SaveStyle::RenameOver, true,
                   true}),
    [](const auto& info) { return info.param.name; });

// What happens to the notes or the site before the warm-up reads them, and between its read and
// the update that takes it over, with the saves reported meanwhile; what the saves' own update
// and that update must write.
struct WarmUpCase {
    std::string name;
    Step before;
    Step during;
    std::vector<std::string> reported;
    std::vector<std::string> writtenDuring;
    std::vector<std::string> writtenOnTakeOver;
};

void PrintTo(const WarmUpCase& c, std::ostream* os) {
    *os << c.name;
}

// Whether the saves during the warm-up ask its census (the app's way) or list the folder (the
// way when reports were lost): the two must come to the same.
enum class Owners { listed, census };

void PrintTo(Owners owners, std::ostream* os) {
    *os << (owners == Owners::census ? "census" : "listed");
}

// The warm-up of `site`, and its listing in `census`.
WarmState warmUpTaking(const std::string& site, SlugCensus& census) {
    return warmUpLiveState(site, {}, {},
                           [&](const std::vector<std::string>& names) { census.take(names); });
}

class WarmUpTest : public LiveSiteTest,
                   public ::testing::WithParamInterface<std::tuple<WarmUpCase, Owners>> {};

// A save during the warm-up rewrites its page and no more; taking the warm-up over writes only
// what differs, and the site is then what Generate Site writes.
TEST_P(WarmUpTest, SavesMeanwhileReachTheirPagesAndTheSiteEndsAsAFreshGeneration) {
    const auto& [c, owners] = GetParam();
    generate();
    const Files generated = filesUnder(site());
    c.before(notes);
    LiveSite live(site());
    SlugCensus census;
    WarmState warm = warmUpTaking(site(), census);
    c.during(notes);

    const LiveUpdate during =
        live.updateDuringWarmUp(c.reported, {}, owners == Owners::census ? &census : nullptr);
    EXPECT_THAT(during.writtenPaths, UnorderedElementsAreArray(c.writtenDuring));
    EXPECT_THAT(during.failures, IsEmpty()); // a note removed meanwhile is no failure
    EXPECT_EQ(readBytes(site() + "/index.html"), generated.at("index.html"));
    const LiveUpdate takeOver = live.adoptWarmUp(std::move(warm), {});

    EXPECT_THAT(takeOver.writtenPaths, UnorderedElementsAreArray(c.writtenOnTakeOver));
    EXPECT_THAT(takeOver.failures, IsEmpty());
    EXPECT_EQ(filesUnder(site()), freshGeneration(generated));
    EXPECT_THAT(temporaryFilesIn(site() + "/pages"), IsEmpty());
    // The state taken over is whole: the next save is an ordinary one.
    writeInPlace(notes + "/c.md", "third, saved after");
    EXPECT_THAT(live.update({"c.md"}, false, {}, false).writtenPaths,
                UnorderedElementsAreArray({"/pages/c.html", "/index.html"}));
    EXPECT_EQ(filesUnder(site()), freshGeneration(generated));
}

const Step nothing = [](const std::string&) {};

INSTANTIATE_TEST_SUITE_P(
    Changes, WarmUpTest,
    ::testing::Combine(
        ::testing::Values(
            WarmUpCase{"NothingChanged", nothing, nothing, {}, {}, {}},
            WarmUpCase{"ASaveDuringIt",
                       nothing,
                       [](const std::string& n) { writeInPlace(n + "/b.md", bEdited); },
                       {"b.md"},
                       {"/pages/b.html"},
                       {"/index.html"}},
            WarmUpCase{"ASaveOfTheSameBytes",
                       nothing,
                       [](const std::string& n) { writeInPlace(n + "/b.md", bText); },
                       {"b.md"},
                       {},
                       {}},
            WarmUpCase{"ANoteEditedBeforeItUnreported",
                       [](const std::string& n) { writeBytes(n + "/a.md", "# First\n\nnew"); },
                       nothing,
                       {},
                       {},
                       {"/pages/a.html", "/index.html"}},
            WarmUpCase{"APageAlteredByHand",
                       [](const std::string& n) {
                           writeBytes(n + "/Notes site/pages/c.html", "changed by hand");
                       },
                       nothing,
                       {},
                       {},
                       {"/pages/c.html"}},
            WarmUpCase{"TemporaryFilesOfAKilledWriter",
                       [](const std::string& n) {
                           writeBytes(n + "/Notes site/pages/.velmora-abcd1234.tmp", "half");
                       },
                       nothing,
                       {},
                       {},
                       {}},
            WarmUpCase{"ANoteMadeDuringIt",
                       nothing,
                       [](const std::string& n) { writeBytes(n + "/d.md", "fourth"); },
                       {"d.md"},
                       {"/pages/d.html"},
                       {"/index.html"}},
            WarmUpCase{"ANoteMadeDuringItUnreported",
                       nothing,
                       [](const std::string& n) { writeBytes(n + "/d.md", "fourth"); },
                       {},
                       {},
                       {"/pages/d.html", "/index.html"}},
            WarmUpCase{"ANoteRemovedDuringIt",
                       nothing,
                       [](const std::string& n) { remove(n + "/b.md"); },
                       {"b.md"},
                       {},
                       {"/index.html"}},
            WarmUpCase{"ANoteRenamedDuringIt",
                       nothing,
                       [](const std::string& n) { rename(n + "/b.md", n + "/e.md"); },
                       {"b.md", "e.md"},
                       {"/pages/e.html"},
                       {"/index.html"}}),
        ::testing::Values(Owners::listed, Owners::census)),
    [](const auto& info) {
        return std::get<WarmUpCase>(info.param).name +
               (std::get<Owners>(info.param) == Owners::census ? "_Census" : "_Listed");
    });

// Two notes of one slug, "My Notes.md" and "my-notes.md", in the folder's listing order.
class WarmUpCollisionTest : public LiveSiteTest, public ::testing::WithParamInterface<Owners> {
  protected:
    void SetUp() override {
        LiveSiteTest::SetUp();
        writeBytes(notes + "/My Notes.md", "spaced");
        writeBytes(notes + "/my-notes.md", "dashed");
        learnTheListingOrder();
    }

    // Which of the two the folder lists first. Asked again after the notes are made anew: where
    // the file system lists in creation order (tmpfs), that changes the order.
    void learnTheListingOrder() {
        const std::vector<std::string> listing = listMarkdownNames(notes);
        const auto position = [&](const std::string& name) {
            return std::find(listing.begin(), listing.end(), name) - listing.begin();
        };
        earlier = "My Notes.md";
        later = "my-notes.md";
        if (position(earlier) > position(later))
            std::swap(earlier, later);
    }

    SlugCensus* census() { return GetParam() == Owners::census ? &census_ : nullptr; }

    std::string earlier = "My Notes.md";
    std::string later = "my-notes.md";
    SlugCensus census_;
};

// The save's own update knows only its note: where a later note in list order owns the slug,
// the page is left to the take-over, which knows every note.
TEST_P(WarmUpCollisionTest, ASaveDuringTheWarmUpLeavesAPageItDoesNotOwn) {
    generate();
    const Files generated = filesUnder(site());
    LiveSite live(site());
    WarmState warm = warmUpTaking(site(), census_);

    writeInPlace(notes + "/" + earlier, "earlier, saved");
    EXPECT_THAT(live.updateDuringWarmUp({earlier}, {}, census()).writtenPaths, IsEmpty());
    writeInPlace(notes + "/" + later, "later, saved");
    EXPECT_THAT(live.updateDuringWarmUp({later}, {}, census()).writtenPaths,
                ElementsAre("/pages/my-notes.html"));
    EXPECT_THAT(live.adoptWarmUp(std::move(warm), {}).writtenPaths, ElementsAre("/index.html"));
    EXPECT_EQ(filesUnder(site()), freshGeneration(generated));
}

// Both made after the warm-up listed the folder, and reported one update apart, the later in
// list order first: the earlier one, reported next, must not take the page over.
TEST_P(WarmUpCollisionTest, NotesMadeDuringTheWarmUpLeaveTheirSlugsPageToTheLater) {
    remove(notes + "/My Notes.md");
    remove(notes + "/my-notes.md");
    generate();
    const Files generated = filesUnder(site());
    LiveSite live(site());
    WarmState warm = warmUpTaking(site(), census_);
    writeBytes(notes + "/" + earlier, "made first");
    writeBytes(notes + "/" + later, "made second");
    ASSERT_EQ(listMarkdownNames(notes).size(), 5u);
    learnTheListingOrder();

    EXPECT_THAT(live.updateDuringWarmUp({later}, {}, census()).writtenPaths,
                ElementsAre("/pages/my-notes.html"));
    EXPECT_THAT(live.updateDuringWarmUp({earlier}, {}, census()).writtenPaths, IsEmpty());
    EXPECT_EQ(readBytes(page("my-notes.html")),
              freshGeneration(generated).at("pages/my-notes.html"));
    EXPECT_THAT(live.adoptWarmUp(std::move(warm), {}).writtenPaths, ElementsAre("/index.html"));
    EXPECT_EQ(filesUnder(site()), freshGeneration(generated));
}

INSTANTIATE_TEST_SUITE_P(Owners, WarmUpCollisionTest,
                         ::testing::Values(Owners::listed, Owners::census), [](const auto& info) {
                             return std::string(info.param == Owners::census ? "Census" : "Listed");
                         });

// Notes removed while the warm-up read them, and the names reported by the take-over: whatever
// the folder holds then, the take-over lists it afresh and the site ends as Generate Site writes
// it. A fresh LiveSite has no listing of its own yet, so none of the warm-up's notes may be
// looked for in one.
struct RemovedDuringWarmUp {
    const char* name;
    std::vector<std::string> removed;
    std::vector<std::string> reported;
};

void PrintTo(const RemovedDuringWarmUp& row, std::ostream* out) {
    *out << row.name;
}

class WarmUpRemovalTest : public LiveSiteTest,
                          public ::testing::WithParamInterface<RemovedDuringWarmUp> {};

TEST_P(WarmUpRemovalTest, TheTakeOverListsTheFolderAsItIsNow) {
    generate();
    const Files generated = filesUnder(site());
    LiveSite live(site());
    WarmState warm = warmUpLiveState(site(), {});
    for (const std::string& name : GetParam().removed)
        remove(notes + "/" + name);

    live.adoptWarmUp(std::move(warm), GetParam().reported);

    if (!listMarkdownNames(notes).empty()) {
        EXPECT_EQ(filesUnder(site()), freshGeneration(generated));
        return;
    }
    // Generate Site writes nothing for a folder without notes: the index lists none, and the
    // pages stay as Generate Site leaves those of deleted notes.
    Files expected = generated;
    expected.erase("index.html");
    Files now = filesUnder(site());
    EXPECT_EQ(now["index.html"].find("<h2>"), std::string::npos) << now["index.html"];
    now.erase("index.html");
    EXPECT_EQ(now, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Removals, WarmUpRemovalTest,
    ::testing::Values(
        RemovedDuringWarmUp{"EveryNoteOneReported", {"a.md", "b.md", "c.md"}, {"a.md"}},
        RemovedDuringWarmUp{
            "EveryNoteAllReported", {"a.md", "b.md", "c.md"}, {"a.md", "b.md", "c.md"}},
        RemovedDuringWarmUp{"EveryNoteNoneReported", {"a.md", "b.md", "c.md"}, {}},
        RemovedDuringWarmUp{"OneNoteReported", {"a.md"}, {"a.md"}},
        RemovedDuringWarmUp{"NoneAnotherReported", {}, {"b.md"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The person removed the index while the notes were read: taking the warm-up over stops rather
// than put it back, as any update does once it has seen the index.
TEST_F(LiveSiteTest, AnIndexRemovedDuringTheWarmUpIsNotPutBack) {
    generate();
    LiveSite live(site());
    WarmState warm = warmUpLiveState(site(), {});
    remove(site() + "/index.html");

    EXPECT_THROW(live.adoptWarmUp(std::move(warm), {"b.md"}), UpdateStopped);
    EXPECT_FALSE(std::filesystem::exists(site() + "/index.html"));
    EXPECT_THAT(temporaryFilesIn(site()), IsEmpty());
}

// Broken after the warm-up read it, a note keeps the page and entry it had then.
TEST_F(LiveSiteTest, ANoteBrokenDuringTheWarmUpKeepsWhatTheWarmUpRead) {
    generate();
    const Files generated = filesUnder(site());
    LiveSite live(site());
    WarmState warm = warmUpLiveState(site(), {});

    writeInPlace(notes + "/b.md", "broken \xC3\x28");
    const LiveUpdate during = live.updateDuringWarmUp({"b.md"});
    const LiveUpdate takeOver = live.adoptWarmUp(std::move(warm), {});

    EXPECT_EQ(during.failures.size(), 1u);
    EXPECT_THAT(during.writtenPaths, IsEmpty());
    EXPECT_EQ(takeOver.failures.size(), 1u);
    EXPECT_THAT(takeOver.writtenPaths, IsEmpty());
    EXPECT_EQ(filesUnder(site()), generated);
}

// The tab of a saved page hears of it before the index is written; the index comes last.
TEST_F(LiveSiteTest, ThePagesAreToldBeforeTheIndexIsWritten) {
    generate();
    const Files generated = filesUnder(site());
    LiveSite live(site());
    live.update({}, true);
    writeInPlace(notes + "/b.md", bEdited);
    std::vector<std::string> told;
    std::string indexWhenTold;

    const LiveUpdate update =
        live.update({"b.md"}, false, {}, false, [&](const std::vector<std::string>& pages) {
            told = pages;
            indexWhenTold = readBytes(site() + "/index.html");
        });

    EXPECT_THAT(told, ElementsAre("/pages/b.html"));
    EXPECT_EQ(indexWhenTold, generated.at("index.html"));
    EXPECT_THAT(update.writtenPaths, ElementsAre("/pages/b.html", "/index.html"));
    EXPECT_EQ(filesUnder(site()), freshGeneration(generated));
}

// An update that forgot a removed note and then failed leaves nothing of that note for the next
// one, even one told that only a write in place happened (under AddressSanitizer, a pointer
// kept to the forgotten note would be caught here).
TEST_F(LiveSiteTest, ANoteForgottenByAFailedUpdateIsNotReachedAfterIt) {
    generate();
    const Files generated = filesUnder(site());
    LiveSite live(site());
    live.update({}, true);
    remove(notes + "/a.md");
    writeBytes(notes + "/b.md", bEdited);
    std::filesystem::remove(page("b.html"));
    writeBytes(page("b.html") + "/inside", "a folder where the page goes");

    EXPECT_THROW(live.update({"a.md", "b.md"}, false), FileError);
    std::filesystem::remove_all(page("b.html"));
    const LiveUpdate next = live.update({"b.md"}, false, {}, false);

    EXPECT_THAT(next.writtenPaths, UnorderedElementsAreArray({"/pages/b.html", "/index.html"}));
    EXPECT_EQ(filesUnder(site()), freshGeneration(generated));
}

TEST_F(LiveSiteTest, ABrokenSaveKeepsTheLastGoodPageUntilAGoodOne) {
    generate();
    LiveSite live(site());
    live.update({}, true);
    const Files before = filesUnder(site());

    writeBytes(notes + "/b.md", "broken \xC3\x28");
    const LiveUpdate broken = live.update({"b.md"}, false);
    ASSERT_EQ(broken.failures.size(), 1u);
    EXPECT_EQ(broken.failures[0].file, notes + "/b.md");
    EXPECT_EQ(broken.failures[0].message, notes + "/b.md: not valid UTF-8 at line 1, column 8");
    EXPECT_THAT(broken.writtenPaths, IsEmpty());
    EXPECT_EQ(filesUnder(site()), before);

    writeBytes(notes + "/b.md", bEdited);
    const LiveUpdate mended = live.update({"b.md"}, false);
    EXPECT_THAT(mended.failures, IsEmpty());
    EXPECT_THAT(mended.writtenPaths, UnorderedElementsAreArray({"/pages/b.html", "/index.html"}));
    EXPECT_EQ(filesUnder(site()), freshGeneration(before));
}

TEST_F(LiveSiteTest, ANoteNeverRenderedGetsNoPageAndNoEntry) {
    generate();
    LiveSite live(site());
    live.update({}, true);
    writeBytes(notes + "/bad.md", "\xFF");

    const LiveUpdate update = live.update({"bad.md"}, false);

    ASSERT_EQ(update.failures.size(), 1u);
    EXPECT_EQ(update.failures[0].file, notes + "/bad.md");
    EXPECT_THAT(update.writtenPaths, IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(page("bad.html")));
    EXPECT_THAT(readBytes(site() + "/index.html"), ::testing::Not(HasSubstr("bad")));
    // Reported once: unchanged since, it is not read again.
    EXPECT_THAT(live.update({}, false).failures, IsEmpty());
}

TEST_F(LiveSiteTest, AFailingLaterNoteHandsItsSlugToTheEarlierOne) {
    writeBytes(notes + "/My Notes.md", "spaced");
    generate();
    LiveSite live(site());
    live.update({}, true);
    const Files before = filesUnder(site());
    writeBytes(notes + "/my-notes.md", "\xFF");

    const LiveUpdate update = live.update({"my-notes.md"}, false);

    EXPECT_EQ(update.failures.size(), 1u);
    EXPECT_THAT(update.writtenPaths, IsEmpty());
    EXPECT_EQ(readBytes(page("my-notes.html")), before.at("pages/my-notes.html"));
}

// An update that fails half way (here the page's write, over the file size limit) must not
// leave records that let the next update skip what it did not write.
TEST_F(LiveSiteTest, TheUpdateAfterAFailedOneMakesTheSiteWhole) {
    generate();
    const Files before = filesUnder(site());

    const std::string report = testkit::inChild([&] {
        LiveSite live(site());
        live.update({}, true);
        writeBytes(notes + "/b.md", "edited " + std::string(20000, 'x'));
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8192, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string outcome = "no failure";
        try {
            live.update({"b.md"}, false);
        } catch (const FileError& error) {
            outcome = error.what();
        }
        limit.rlim_cur = RLIM_INFINITY;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return outcome + " | " + joined(live.update({}, false).writtenPaths, ", ");
    });

    EXPECT_EQ(report, page("b.html") + ": File too large | /pages/b.html, /index.html");
    EXPECT_EQ(filesUnder(site()), freshGeneration(before));
}

// One way an update fails half way: what is done to the site before it (and undone after), and
// what its error says.
struct FailingStep {
    std::string name;
    std::function<void(const std::string& site)> fault;
    std::function<void(const std::string& site)> mend;
    std::string error;          // what the update's error ends with
    bool privateDisk = false;   // the notes on a small tmpfs of their own, which needs root
    bool stopRequested = false; // the update is asked to stop before it begins
};

void PrintTo(const FailingStep& c, std::ostream* os) {
    *os << c.name;
}

class FailingStepTest : public LiveSiteTest, public ::testing::WithParamInterface<FailingStep> {};

// An update that fails at any step leaves no temporary file and creates no folder; the next one,
// told of nothing, checks every page against the disk: a page changed by hand meanwhile is put
// right, and the site is what Generate Site writes. Run in a child, which may mount a disk of
// its own and hold the site's lock as another writer would.
TEST_P(FailingStepTest, LeavesNoTraceAndTheNextUpdateLooksAtEveryPage) {
    const FailingStep& c = GetParam();
    const std::string report = testkit::inChild([&]() -> std::string {
        if (c.privateDisk) {
            if (const std::string why = testkit::mountPrivateTmpfs(notes, 1 << 20); !why.empty())
                return "skip: " + why;
            writeBytes(notes + "/a.md", "# First\n\nfirst note");
            writeBytes(notes + "/b.md", bText);
            writeBytes(notes + "/c.md", "third *note*");
        }
        generate();
        const Files generated = filesUnder(site());
        LiveSite live(site());
        live.update({}, true);
        writeBytes(notes + "/b.md", bEdited);
        c.fault(site());
        std::stop_source stop;
        if (c.stopRequested)
            stop.request_stop();
        std::string outcome = "no failure";
        try {
            live.update({"b.md"}, false, stop.get_token());
        } catch (const std::exception& error) {
            outcome = error.what();
        }
        std::string traces;
        for (const std::string& folder : {site(), page("")}) {
            if (std::filesystem::exists(folder) && !temporaryFilesIn(folder).empty())
                traces += " temporary files in " + folder;
        }
        c.mend(site());
        writeBytes(page("c.html"), "changed by hand");
        std::vector<std::string> next = live.update({}, false).writtenPaths;
        std::sort(next.begin(), next.end());
        const bool whole = filesUnder(site()) == freshGeneration(generated);
        return outcome + " |" + traces + " | " + joined(next, ", ") + (whole ? " | whole" : "");
    });
    if (report.starts_with("skip: "))
        GTEST_SKIP() << report;
    EXPECT_THAT(report, ::testing::MatchesRegex(".*" + c.error +
                                                " \\| \\| /index\\.html, /pages/b\\.html, "
                                                "/pages/c\\.html \\| whole"));
}

// Another writer of the site, holding its lock from a fault to its mend.
std::unique_ptr<SiteLock> otherWriter;

void renameOrThrow(const std::string& from, const std::string& to) {
    std::filesystem::rename(from, to);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailingStepTest,
    ::testing::Values(
        FailingStep{"TheLockWaitStopped",
                    [](const std::string& site) { otherWriter = std::make_unique<SiteLock>(site); },
                    [](const std::string&) { otherWriter.reset(); },
                    "stopped waiting for another writer of this site", false, true},
        FailingStep{"TheSiteFolderGone",
                    [](const std::string& site) { renameOrThrow(site, site + " away"); },
                    [](const std::string& site) { renameOrThrow(site + " away", site); },
                    "Notes site: No such file or directory"},
        FailingStep{
            "ThePagesFolderGone",
            [](const std::string& site) { renameOrThrow(site + "/pages", site + "/pages away"); },
            [](const std::string& site) {
                ASSERT_FALSE(std::filesystem::exists(site + "/pages"))
                    << "the update made a pages folder";
                renameOrThrow(site + "/pages away", site + "/pages");
            },
            "pages: No such file or directory"},
        FailingStep{"AFullDisk",
                    [](const std::string& site) {
                        testkit::fillLeaving(std::string(folderPartOf(site)), 0);
                    },
                    [](const std::string& site) {
                        std::filesystem::remove(std::string(folderPartOf(site)) + "filler");
                    },
                    "b.html: No space left on device", true},
        FailingStep{
            "ARefusedRename",
            [](const std::string& site) {
                // A folder in the page's place, which no file can be renamed over.
                std::filesystem::remove(site + "/pages/b.html");
                writeBytes(site + "/pages/b.html/inside", "x");
            },
            [](const std::string& site) { std::filesystem::remove_all(site + "/pages/b.html"); },
            "b.html: Is a directory"}),
    [](const auto& info) { return info.param.name; });

// The site folder replaced by a link to a copy of it elsewhere: the next update finds another
// folder than last time and checks every page there, not only the one reported.
TEST_F(LiveSiteTest, ASiteFolderReplacedByALinkIsLookedAtWhole) {
    generate();
    const Files generated = filesUnder(site());
    LiveSite live(site());
    live.update({}, true);
    const std::string elsewhere = root / "Elsewhere";
    std::filesystem::copy(site(), elsewhere, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(site());
    writeBytes(elsewhere + "/pages/c.html", "changed by hand");
    std::filesystem::create_directory_symlink(elsewhere, site());
    writeBytes(notes + "/b.md", bEdited);

    std::vector<std::string> written = live.update({"b.md"}, false).writtenPaths;

    std::sort(written.begin(), written.end());
    EXPECT_THAT(written, ElementsAre("/index.html", "/pages/b.html", "/pages/c.html"));
    EXPECT_THAT(temporaryFilesIn(elsewhere), IsEmpty());
    EXPECT_THAT(temporaryFilesIn(elsewhere + "/pages"), IsEmpty());
    EXPECT_EQ(filesUnder(elsewhere), freshGeneration(generated));
}

TEST_F(LiveSiteTest, AMissingNotesFolderIsAFileError) {
    generate();
    LiveSite live(site());
    live.update({}, true);
    std::filesystem::remove_all(notes);
    EXPECT_THROW(live.update({"b.md"}, false), FileError);
}

} // namespace
} // namespace velmora
