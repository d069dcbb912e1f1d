// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "path_segments.h"

namespace velmora {
namespace {

// Checks that a path is cut just after its last slash: the folder part keeps that slash and the
// file name holds none, so joining the two gives the path back. Each row feeds one path to both
// functions.
struct SegmentsCase {
    std::string path;
    std::string folderPart;
    std::string fileName;
};

void PrintTo(const SegmentsCase& row, std::ostream* os) {
    *os << '"' << row.path << '"';
}

class PathSegmentsTest : public ::testing::TestWithParam<SegmentsCase> {};

TEST_P(PathSegmentsTest, SplitsAtTheLastSlash) {
    const SegmentsCase& row = GetParam();
    EXPECT_EQ(folderPartOf(row.path), row.folderPart);
    EXPECT_EQ(fileNameOf(row.path), row.fileName);
}

// The cut is purely textual: "/a/.." gives "/a/" and ".." unresolved, and "a//b" keeps both
// slashes in its folder part.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathSegmentsTest,
    ::testing::Values(SegmentsCase{"/notes/Hello World.md", "/notes/", "Hello World.md"},
                      SegmentsCase{"/dir.md/plain.md", "/dir.md/", "plain.md"},
                      SegmentsCase{"relative name.md", "", "relative name.md"},
                      SegmentsCase{"/top.md", "/", "top.md"},
                      SegmentsCase{"/notes/", "/notes/", ""}, SegmentsCase{"/", "/", ""},
                      SegmentsCase{"", "", ""}, SegmentsCase{"a//b", "a//", "b"},
                      SegmentsCase{"/a/..", "/a/", ".."}));

} // namespace
} // namespace velmora
