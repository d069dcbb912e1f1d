// SPDX-License-Identifier: MIT
#include "file_version.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testkit::TempFolder;
using testkit::writeBytes;

// Takes one page through a replacement, a longer rewrite and a removal, and checks that its
// 16-character version differs after the first two and is sixteen zeros once the file is gone.
TEST(FileVersion, ChangesWhenTheFileIsReplacedOrGrows) {
    TempFolder root;
    const fs::path file = root.path() / "page.html";
    writeBytes(file, "one");
    const std::string first = fileVersion(file.string());
    EXPECT_EQ(first.size(), 16u);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The overloads for an open descriptor and for a path must agree, and asking again about an
    // unchanged file must give the same text.
    EXPECT_EQ(fileVersion(fd), first);
    EXPECT_EQ(fileVersion(file.string()), first);

    // Renamed into place, as the generator writes, even with the same text.
    writeBytes(root.path() / "next.tmp", "one");
    fs::rename(root.path() / "next.tmp", file);
    const std::string renamed = fileVersion(file.string());
    EXPECT_NE(renamed, first);
    ::close(fd);

    writeBytes(file, "one, longer");
    EXPECT_NE(fileVersion(file.string()), renamed);
    fs::remove(file);
    EXPECT_EQ(fileVersion(file.string()), "0000000000000000");
}

} // namespace
} // namespace velmora
