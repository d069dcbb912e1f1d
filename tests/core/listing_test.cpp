// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "errors.h"
#include "folder_data.h"
#include "log_capture.h"
#include "temp_folder.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using testkit::LogCapture;
using testkit::TempFolder;
using testkit::writeBytes;

// Checks how a folder is listed for markdown notes, against real files, links and pipes in a
// temporary folder. The listing gives full paths or bare names. Loading puts the paths into a
// FolderData, whose earlier list is replaced, emptied or kept depending on how the folder fails.
// The comparison tests hand an altered copy of a real listing back and expect the current names
// only when the two differ. The fixture's folder and captured log are shared by the plain and the
// parameterised tests.
class ListingTest : public ::testing::Test {
  protected:
    TempFolder folder;
    LogCapture log;
};

// The suffix match is case-sensitive and looks at the end of the name, so b.MD, c.markdown and
// d.md.txt all drop out.
TEST_F(ListingTest, KeepsOnlyRegularMdFilesAfterFollowingLinks) {
    writeBytes(folder / "a.md", "a");
    writeBytes(folder / "b.MD", "b");
    writeBytes(folder / "c.markdown", "c");
    writeBytes(folder / "d.md.txt", "d");
    ASSERT_EQ(::mkdir((folder / "e.md").c_str(), 0755), 0);
    // Listing does not descend: this note has the right suffix but sits one level down.
    writeBytes(folder / "e.md/inner.md", "in a subfolder");
    ASSERT_EQ(::symlink((folder / "missing").c_str(), (folder / "dangling.md").c_str()), 0);
    writeBytes(folder / "target.txt", "t");
    // The link's own name decides and its target's type is checked: target.txt is not listed, yet
    // linked.md is.
    ASSERT_EQ(::symlink((folder / "target.txt").c_str(), (folder / "linked.md").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "e.md").c_str(), (folder / "folder-link.md").c_str()), 0);
    // A pipe has the suffix but is no regular file; opening one to read would block until a writer
    // came.
    ASSERT_EQ(::mkfifo((folder / "pipe.md").c_str(), 0644), 0);

    EXPECT_THAT(listMarkdownFiles(folder.path()),
                UnorderedElementsAre(folder / "a.md", folder / "linked.md"));
}

TEST_F(ListingTest, JoinsATrailingSlashAsWritten) {
    writeBytes(folder / "a.md", "a");
    EXPECT_THAT(listMarkdownFiles(folder / ""), ElementsAre(folder / "/a.md"));
}

TEST_F(ListingTest, LoadsTheChosenFolder) {
    writeBytes(folder / "a.md", "a");
    FolderData data{.markdownFolder = folder.path()};
    EXPECT_TRUE(loadMarkdownFiles(data));
    EXPECT_THAT(data.markdownFiles, ElementsAre(folder / "a.md"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ListingTest, ListsAgainOnlyWhenAskedTo) {
    FolderData data{.markdownFolder = folder.path()};
    // A folder without notes still loads: the result is true and the list empty.
    ASSERT_TRUE(loadMarkdownFiles(data));
    writeBytes(folder / "late.md", "added after the listing");
    // The list is a snapshot, so a file made later stays out until the next load.
    EXPECT_TRUE(data.markdownFiles.empty());
    ASSERT_TRUE(loadMarkdownFiles(data));
    EXPECT_THAT(data.markdownFiles, ElementsAre(folder / "late.md"));
}

struct NoFolderCase {
    std::string name;
    std::string relativePath; // empty: no folder chosen at all
    std::string expectedLine;
};

class NoFolderTest : public ListingTest, public ::testing::WithParamInterface<NoFolderCase> {};

TEST_P(NoFolderTest, EmptiesTheListAndSaysWhy) {
    // Made for every case, though only PlainFile and BelowAFile have paths that run into it.
    writeBytes(folder / "plain.md", "a file, not a folder");
    // The empty case must bypass the join, which would otherwise name the temporary folder itself,
    // and that exists. The old entry shows that the load does the emptying.
    FolderData data{.markdownFolder =
                        GetParam().relativePath.empty() ? "" : folder / GetParam().relativePath,
                    .markdownFiles = {"/old/list.md"}};
    EXPECT_FALSE(loadMarkdownFiles(data));
    EXPECT_TRUE(data.markdownFiles.empty());
    EXPECT_THAT(log.lines(), ElementsAre(GetParam().expectedLine));
}

// A path below a plain file fails in the system with a different error than a missing one, yet
// both give the same line.
INSTANTIATE_TEST_SUITE_P(
    Paths, NoFolderTest,
    ::testing::Values(NoFolderCase{"Empty", "", "No folder selected for markdown files."},
                      NoFolderCase{"Missing", "nowhere", "Markdown folder does not exist."},
                      NoFolderCase{"PlainFile", "plain.md", "Markdown folder does not exist."},
                      NoFolderCase{"BelowAFile", "plain.md/x", "Markdown folder does not exist."}),
    [](const auto& info) { return info.param.name; });

// Unlike a missing folder, which returns false and empties the list, a folder that cannot be
// resolved throws and leaves the list as it was.
TEST_F(ListingTest, AFailureNamesTheFolderAndKeepsThePreviousList) {
    // A loop of links cannot be resolved; it fails the same way for every user, root included.
    ASSERT_EQ(::symlink((folder / "loop-b").c_str(), (folder / "loop-a").c_str()), 0);
    // A link may be made before its target exists, so the first can point at this one.
    ASSERT_EQ(::symlink((folder / "loop-a").c_str(), (folder / "loop-b").c_str()), 0);
    FolderData data{.markdownFolder = folder / "loop-a", .markdownFiles = {"/old/list.md"}};
    try {
        loadMarkdownFiles(data);
        // Reached only when nothing was thrown; FAIL returns from the test, so the list below is
        // checked only after the expected error.
        FAIL() << "expected a FileError";
    } catch (const FileError& error) {
        EXPECT_THAT(error.what(), ::testing::StartsWith(folder / "loop-a" + ": "));
    }
    EXPECT_THAT(data.markdownFiles, ElementsAre("/old/list.md"));
}

// Listed as the unprivileged user where the tests run as root, which permissions do not bind.
TEST_F(ListingTest, AnUnreadableFolderNamesItself) {
    ASSERT_EQ(::mkdir((folder / "locked").c_str(), 0), 0);
    ASSERT_NO_THROW(testkit::handOverForUnprivilegedChild(folder.path()));
    // Dropping privileges in a child leaves the test process with its own. The listing's exception
    // comes back as text after "error: ", while "listed" would mean it did not fail.
    const std::string report = testkit::inChild([&] {
        testkit::dropRootPrivileges();
        listMarkdownFiles(folder / "locked");
        return std::string("listed");
    });
    EXPECT_EQ(report, "error: " + folder / "locked" + ": Permission denied");
    ::chmod((folder / "locked").c_str(), 0755);
}

// The last listing against the folder as it is now: the folder's own listing is the oracle,
// since the order is the system's. `lastOf` makes the last listing from the one now.
struct UnlikeCase {
    std::string name;
    std::function<std::vector<std::string>(std::vector<std::string>)> lastOf;
    bool same;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const UnlikeCase& c, std::ostream* out) {
    *out << c.name;
}

class UnlikeTest : public ListingTest, public ::testing::WithParamInterface<UnlikeCase> {};

TEST_P(UnlikeTest, GivesTheListingOnlyWhenItDiffers) {
    for (const char* name : {"a.md", "b.md", "c.md", "d.md", "notes.txt"})
        writeBytes(folder / name, name);
    ASSERT_EQ(::symlink((folder / "a.md").c_str(), (folder / "linked.md").c_str()), 0);
    const std::vector<std::string> now = listMarkdownNames(folder.path());
    // Four notes and the link make five, with notes.txt left out. The cases below rely on this
    // when they index into the list.
    ASSERT_EQ(now.size(), 5u);

    std::vector<std::string> links;
    const auto unlike = markdownNamesUnlike(folder.path(), GetParam().lastOf(now), &links);

    if (GetParam().same)
        EXPECT_EQ(unlike, std::nullopt);
    else
        EXPECT_EQ(unlike, now);
    // The links are filled in either way, even when the names match and nothing is returned.
    EXPECT_THAT(links, ElementsAre("linked.md"));
}

INSTANTIATE_TEST_SUITE_P(
    Listings, UnlikeTest,
    ::testing::Values(UnlikeCase{"TheSame", [](auto names) { return names; }, true},
                      UnlikeCase{"NoneBefore", [](auto) { return std::vector<std::string>(); },
                                 false},
                      UnlikeCase{"OneAddedSince",
                                 [](auto names) {
                                     // Of five names the third is missing, so the two lists first
                                     // part in the middle.
                                     names.erase(names.begin() + 2);
                                     return names;
                                 },
                                 false},
                      UnlikeCase{"TheLastAddedSince",
                                 [](auto names) {
                                     // The last listing is a prefix of the current one: all four
                                     // names match and only the length tells them apart.
                                     names.pop_back();
                                     return names;
                                 },
                                 false},
                      UnlikeCase{"OneRemovedSince",
                                 [](auto names) {
                                     // The reverse: all five current names match, and the sixth is
                                     // left over.
                                     names.push_back("gone.md");
                                     return names;
                                 },
                                 false},
                      UnlikeCase{"OneRenamedSince",
                                 [](auto names) {
                                     // The count stays at five, so only comparing names can show
                                     // this.
                                     names[1] = "old name.md";
                                     return names;
                                 },
                                 false},
                      UnlikeCase{"InAnotherOrder",
                                 [](auto names) {
                                     // The same names in another order count as a difference.
                                     std::swap(names.front(), names.back());
                                     return names;
                                 },
                                 false}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace velmora
