// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>

#include "errors.h"
#include "folder_entries.h"
#include "temp_folder.h"

namespace velmora {
namespace {

using ::testing::UnorderedElementsAre;
using testkit::TempFolder;
using testkit::writeBytes;

// Checks forEachEntry and isEmptyFolder against real temporary folders. The first hands its
// visitor each directory entry, dots and hidden names included, and lets the visitor's exception
// pass through; the second discounts only the two dot entries. Both report a folder they cannot
// open as a FileError made of the path and the system's text for the error.
TEST(ForEachEntry, VisitsEveryEntryOnceWithoutDescending) {
    TempFolder folder;
    writeBytes(folder / "a.md", "a");
    writeBytes(folder / ".hidden", "h");
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
    // A file one level down would show up in the names if the listing went into subfolders.
    writeBytes(folder / "sub/inner.md", "not listed");

    std::vector<std::string> names;
    forEachEntry(folder.path(), [&](const dirent& entry) { names.emplace_back(entry.d_name); });
    // The dots are passed on too, so a visitor that wants real entries must skip them itself. The
    // order is whatever the file system gives, hence the unordered match.
    EXPECT_THAT(names, UnorderedElementsAre(".", "..", "a.md", ".hidden", "sub"));
}

TEST(ForEachEntry, AFolderThatCannotBeOpenedNamesIt) {
    TempFolder folder;
    writeBytes(folder / "plain", "a file, not a folder");
    const std::string plain = folder / "plain";
    EXPECT_THAT([&] { forEachEntry(plain, [](const dirent&) {}); },
                ::testing::ThrowsMessage<FileError>(plain + ": Not a directory"));
}

TEST(ForEachEntry, AFailingVisitEndsTheListing) {
    TempFolder folder;
    writeBytes(folder / "a.md", "a");
    int visits = 0;
    // The folder lists at least three entries (two dots and a.md), so a count of one shows that
    // the exception ended the loop.
    EXPECT_THROW(forEachEntry(folder.path(),
                              [&](const dirent&) {
                                  ++visits;
                                  throw std::runtime_error("stop");
                              }),
                 std::runtime_error);
    EXPECT_EQ(visits, 1);
}

struct EmptyCase {
    std::string name;
    // Puts the case's entries into a fresh folder, whose path comes without a trailing slash.
    std::function<void(const std::string& folder)> fill;
    bool empty;
};

void PrintTo(const EmptyCase& c, std::ostream* os) {
    *os << c.name;
}

class IsEmptyFolderTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(IsEmptyFolderTest, SeesAnyEntryButTheDots) {
    TempFolder folder;
    GetParam().fill(folder.path());
    EXPECT_EQ(isEmptyFolder(folder.path()), GetParam().empty);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, IsEmptyFolderTest,
    ::testing::Values(
        EmptyCase{"Nothing", [](const std::string&) {}, true},
        EmptyCase{"AFile", [](const std::string& f) { writeBytes(f + "/a.html", "a"); }, false},
        EmptyCase{"AHiddenFile", [](const std::string& f) { writeBytes(f + "/.x", "x"); }, false},
        EmptyCase{"AFolder", [](const std::string& f) { ::mkdir((f + "/sub").c_str(), 0755); },
                  false}),
    [](const auto& info) { return info.param.name; });

TEST(IsEmptyFolder, AMissingFolderNamesIt) {
    TempFolder folder;
    const std::string missing = folder / "gone";
    EXPECT_THAT([&] { isEmptyFolder(missing); },
                ::testing::ThrowsMessage<FileError>(missing + ": No such file or directory"));
}

} // namespace
} // namespace velmora
