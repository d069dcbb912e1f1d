// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>

#include "file_releaser.h"

namespace velmora {
namespace {

// Checks that a FileReleaser has closed each descriptor handed to it by the time releaseAll or its
// destructor returns. A case counts the entries of /proc/self/fd, moves its files into the
// releaser, lets go of them one way or the other and counts again. The listing's own descriptor is
// in both counts, so it cancels out.
std::size_t openDescriptorCount() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

struct ReleaseCase {
    std::string name;
    std::size_t threads;
    std::size_t files; // more than may wait at once makes the caller close some itself
    bool byDestructor; // else releaseAll
};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

class FileReleaserTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(FileReleaserTest, LetsGoOfEveryFileHandedToIt) {
    const ReleaseCase& c = GetParam();
    // Taken before the releaser exists, so a descriptor still held when the case ends shows up as
    // a higher second count.
    const std::size_t before = openDescriptorCount();
    // The optional lets reset() run the destructor before the second count.
    std::optional<FileReleaser> releaser(std::in_place, c.threads);
    for (std::size_t i = 0; i < c.files; ++i) {
        FileDescriptor file(::open("/proc/self/exe", O_PATH | O_CLOEXEC));
        ASSERT_GE(file.get(), 0);
        releaser->release(std::move(file));
    }
    if (c.byDestructor)
        releaser.reset();
    else
        releaser->releaseAll();
    EXPECT_EQ(openDescriptorCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Releases, FileReleaserTest,
                         ::testing::Values(ReleaseCase{"NoThreadsClosesAtOnce", 0, 10, false},
                                           ReleaseCase{"OneThread", 1, 100, false},
                                           ReleaseCase{"FourThreadsMoreThanMayWait", 4, 1000,
                                                       false},
                                           ReleaseCase{"DestroyedWithFilesWaiting", 4, 1000, true}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace velmora
