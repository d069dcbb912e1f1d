#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

TEST(ForEachEntry, VisitsEveryEntryOnceWithoutDescending) {
    TempFolder folder;
    writeBytes(folder / "a.md", "a");
    writeBytes(folder / ".hidden", "h");
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
    writeBytes(folder / "sub/inner.md", "not listed");

    std::vector<std::string> names;
    forEachEntry(folder.path(), [&](const dirent& entry) { names.emplace_back(entry.d_name); });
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
    EXPECT_THROW(forEachEntry(folder.path(),
                              [&](const dirent&) {
                                  ++visits;
                                  throw std::runtime_error("stop");
                              }),
                 std::runtime_error);
    EXPECT_EQ(visits, 1);
}

} // namespace
} // namespace velmora
