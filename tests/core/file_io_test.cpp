// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <seccomp.h>
#endif

#include "child_process.h"
#include "errors.h"
#include "file_io.h"
#include "temp_folder.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using testkit::TempFolder;
using testkit::writeBytes;

struct NameCase {
    std::string name;
    bool temporary;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class TemporaryFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TemporaryFileNameTest, KnowsReplaceFilesOwnNames) {
    EXPECT_EQ(isTemporaryFileName(GetParam().name), GetParam().temporary);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryFileNameTest,
    ::testing::Values(
        NameCase{".velmora-a1b2c3d4.tmp", true}, NameCase{".velmora-00000000.tmp", true},
        NameCase{".velmora-zzzzzzzz.tmp", true},
        NameCase{".velmora-A1B2C3D4.tmp", false}, // never made upper case
        NameCase{".velmora-a1b2c3d.tmp", false},  // seven random characters
        NameCase{".velmora-a1b2c3d45.tmp", false}, NameCase{".velmora-a1b2-3d4.tmp", false},
        NameCase{"velmora-a1b2c3d4.tmp", false}, NameCase{".velmora-a1b2c3d4.tmp~", false},
        NameCase{".velmora-a1b2c3d4.html", false}, NameCase{"a.html", false}, NameCase{"", false},
        NameCase{".velmora-.tmp", false},
        NameCase{std::string(".velmora-a1b2c3d\0.tmp", 21), false}));

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RemoveTemporaryFiles, RemovesOnlyReplaceFilesLeftovers) {
    TempFolder folder;
    writeBytes(folder / ".velmora-k3j9x0aa.tmp", "half a page");
    writeBytes(folder / ".velmora-Keep1234.tmp", "not one of ours");
    writeBytes(folder / "a.html", "page");
    ASSERT_TRUE(std::filesystem::create_directory(folder / ".velmora-dir00000.tmp.d"));

    removeTemporaryFiles(folder.path());

    EXPECT_THAT(namesIn(folder.path()),
                ElementsAre(".velmora-Keep1234.tmp", ".velmora-dir00000.tmp.d", "a.html"));
}

TEST(RemoveTemporaryFiles, AMissingFolderNamesIt) {
    TempFolder folder;
    const std::string missing = folder / "gone";
    EXPECT_THAT([&] { removeTemporaryFiles(missing); },
                ::testing::ThrowsMessage<FileError>(missing + ": No such file or directory"));
}

TEST(ReplaceFile, LeavesNoTemporaryFileBehind) {
    TempFolder folder;
    replaceFile(folder / "a.html", "one");
    replaceFile(folder / "a.html", "two");
    EXPECT_EQ(testkit::readBytes(folder / "a.html"), "two");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A file named without a folder is written beside it in the working folder; a run killed
// halfway through replacing it leaves a temporary file there that the next clean-up must know
// as its own.
TEST(ReplaceFile, ALeftoverBesideABareNameIsCleanedUp) {
    TempFolder folder;
    writeBytes(folder / "page.html", "old");
    const std::string report = testkit::inChild([&] {
        std::filesystem::current_path(folder.path());
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit); // SIGXFSZ ends the child halfway through the write
        replaceFile("page.html", std::string(4096, 'x'));
        return std::string("written whole");
    });
    ASSERT_EQ(report, "killed by signal " + std::to_string(SIGXFSZ));
    removeTemporaryFiles(folder.path().string());
    EXPECT_THAT(namesIn(folder.path()), ElementsAre("page.html"));
    EXPECT_EQ(testkit::readBytes(folder / "page.html"), "old");
}

// A file that did not exist is written unnamed and named once whole: a run killed halfway
// leaves neither half a file nor a temporary one.
TEST(ReplaceFile, ANewFileKilledHalfwayLeavesNothing) {
    TempFolder folder;
    const std::string report = testkit::inChild([&] {
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        replaceFile(folder / "page.html", std::string(4096, 'x'));
        return std::string("written whole");
    });
    ASSERT_EQ(report, "killed by signal " + std::to_string(SIGXFSZ));
    EXPECT_THAT(namesIn(folder.path()), ::testing::IsEmpty());
}

// What stands at the name is replaced, never written through or kept.
TEST(ReplaceFile, ReplacesALinkThatLeadsNowhere) {
    TempFolder folder;
    std::filesystem::create_symlink(folder / "missing.html", folder / "page.html");
    replaceFile(folder / "page.html", "new");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "page.html"));
    EXPECT_EQ(testkit::readBytes(folder / "page.html"), "new");
    EXPECT_THAT(namesIn(folder.path()), ElementsAre("page.html"));
}

// A file expected new is written whole under its name; one that is there after all is
// replaced, as replaceFile would.
TEST(CreateFile, WritesANewFileOrReplacesOneThatIsThere) {
    TempFolder folder;
    createFile(folder / "new.html", "new");
    writeBytes(folder / "old.html", "old");
    createFile(folder / "old.html", "replaced");
    EXPECT_EQ(testkit::readBytes(folder / "new.html"), "new");
    EXPECT_EQ(testkit::readBytes(folder / "old.html"), "replaced");
    EXPECT_THAT(namesIn(folder.path()), ElementsAre("new.html", "old.html"));
}

#ifdef __linux__
// What the kernel of a child refuses, through seccomp, as an older kernel or a system without
// /proc would.
struct RefusedCalls {
    std::string name;
    bool linksByDescriptor; // linkat(AT_EMPTY_PATH), refused before 6.10 without a capability
    bool links;             // every linkat, as where /proc is missing as well
    bool renames;           // so that only a file named once whole can be written
};

void PrintTo(const RefusedCalls& c, std::ostream* os) {
    *os << c.name;
}

void refuse(const RefusedCalls& calls) {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr)
        throw std::runtime_error("seccomp_init failed");
    int added = 0;
    if (calls.linksByDescriptor)
        added |= seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOENT), SCMP_SYS(linkat), 1,
                                  SCMP_A4(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    if (calls.links)
        added |= seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOENT), SCMP_SYS(linkat), 0);
    if (calls.renames) {
        for (const int call : {SCMP_SYS(rename), SCMP_SYS(renameat), SCMP_SYS(renameat2)})
            added |= seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0);
    }
    const int loaded = added == 0 ? seccomp_load(filter) : added;
    seccomp_release(filter);
    if (loaded != 0)
        throw std::runtime_error("cannot install the seccomp filter");
}

class CreateFileOnOlderSystemsTest : public ::testing::TestWithParam<RefusedCalls> {};

// New files are still written whole, and once each, where the kernel refuses what this one
// allows: the first refusal is remembered, so the second file goes the other way at once.
TEST_P(CreateFileOnOlderSystemsTest, WritesNewFilesWhole) {
    TempFolder folder;
    const std::string report = testkit::inChild([&] {
        refuse(GetParam());
        createFile(folder / "a.html", "one");
        createFile(folder / "b.html", "two");
        return testkit::readBytes(folder / "a.html") + " " + testkit::readBytes(folder / "b.html");
    });
    EXPECT_EQ(report, "one two");
    EXPECT_THAT(namesIn(folder.path()), ElementsAre("a.html", "b.html"));
}

INSTANTIATE_TEST_SUITE_P(Kernels, CreateFileOnOlderSystemsTest,
                         ::testing::Values(RefusedCalls{"LinkedThroughProc", true, false, true},
                                           RefusedCalls{"NamedByRenameWithoutProc", false, true,
                                                        false}),
                         [](const auto& info) { return info.param.name; });
#endif

// A text in pieces is written as their join, whatever their number (more than one writev
// takes at a time) or size, empty pieces included, for a new file and over an old one.
struct PartsCase {
    std::string name;
    std::vector<std::string> parts;
};

void PrintTo(const PartsCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceFilePartsTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(ReplaceFilePartsTest, WritesTheJoinOfItsParts) {
    const std::vector<std::string>& parts = GetParam().parts;
    const std::vector<std::string_view> views(parts.begin(), parts.end());
    std::string joined;
    for (const std::string& part : parts)
        joined += part;
    TempFolder folder;
    writeBytes(folder / "old.html", "old text, longer than some of the new ones");
    replaceFile(folder / "new.html", views);
    replaceFile(folder / "old.html", views);
    EXPECT_EQ(testkit::readBytes(folder / "new.html"), joined);
    EXPECT_EQ(testkit::readBytes(folder / "old.html"), joined);
    EXPECT_THAT(namesIn(folder.path()), ElementsAre("new.html", "old.html"));
}

std::vector<std::string> manyParts() {
    std::vector<std::string> parts;
    for (int i = 0; i < 3000; ++i)
        parts.push_back(i % 7 == 0 ? ""
                                   : std::string(static_cast<std::size_t>(i % 300), 'a' + i % 26));
    parts.push_back(std::string(3 << 20, 'z'));
    return parts;
}

INSTANTIATE_TEST_SUITE_P(Pieces, ReplaceFilePartsTest,
                         ::testing::Values(PartsCase{"none", {}}, PartsCase{"one empty", {""}},
                                           PartsCase{"empty between", {"<p>", "", "", "x</p>"}},
                                           PartsCase{"more than a writev takes", manyParts()}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Files under /proc say they are empty and come a page at a time: reading stops at the end
// the reads find, not at the size the file claims.
TEST(ReadFile, AFileWhoseSizeSaysNothingIsReadWhole) {
    const std::string maps = readFile("/proc/self/maps");
    EXPECT_GT(maps.size(), 4096u);
    EXPECT_TRUE(maps.ends_with('\n'));
}

struct Utf8Case {
    std::string name;
    std::string bytes;
    std::string position; // empty for valid text
};

class ReadUtf8FileTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ReadUtf8FileTest, NamesTheFirstBadBytesLineAndColumn) {
    TempFolder folder;
    const std::string path = folder / "note.md";
    writeBytes(path, GetParam().bytes);
    if (GetParam().position.empty()) {
        EXPECT_EQ(readUtf8File(path), GetParam().bytes);
        return;
    }
    EXPECT_THAT(
        [&] { readUtf8File(path); },
        ::testing::ThrowsMessage<FileError>(path + ": not valid UTF-8 " + GetParam().position));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadUtf8FileTest,
    ::testing::Values(
        Utf8Case{"Valid", "# Caf\xC3\xA9\n\n\xF0\x9F\x98\x80\n", ""},
        Utf8Case{"ValidWithByteOrderMark", "\xEF\xBB\xBF# Title\n", ""},
        Utf8Case{"FirstByte", "\xFF", "at line 1, column 1"},
        Utf8Case{"AfterAsciiOnTheFirstLine", "broken \xC3\x28 text", "at line 1, column 8"},
        Utf8Case{"ColumnsCountCharactersNotBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80",
                 "at line 1, column 4"},
        Utf8Case{"LaterLine", "one\ntwo\nthr\xC0\xAF", "at line 3, column 4"},
        Utf8Case{"FirstColumnOfALine", "one\n\n\xED\xA0\x80 surrogate", "at line 3, column 1"},
        // LF, CRLF and a lone CR (old Mac files) each end one line, as an editor shows them.
        Utf8Case{"EveryLineEndCounts", "a\r\nb\rc\nd\xFE", "at line 4, column 2"},
        Utf8Case{"CrLfIsOneLineEnd", "a\r\n\r\n\xFE", "at line 3, column 1"},
        Utf8Case{"LoneCarriageReturnBeforeTheBadByte", "ab\r\xFE", "at line 2, column 1"},
        Utf8Case{"LoneCarriageReturnsOnly", "one\rtwo\rthr\xC0\xAF", "at line 3, column 4"},
        // Editors hide a leading byte-order mark; one later in the text is a character.
        Utf8Case{"ByteOrderMarkIsNoColumn",
                 "\xEF\xBB\xBF"
                 "ab\xFF",
                 "at line 1, column 3"},
        Utf8Case{"ByteOrderMarkThenBadByte", "\xEF\xBB\xBF\xFF", "at line 1, column 1"},
        Utf8Case{"ByteOrderMarkOnALaterLine", "\xEF\xBB\xBF\nx\xEF\xBB\xBF\xFF",
                 "at line 2, column 3"},
        Utf8Case{"TruncatedAtTheEnd", "ok\n\xE2\x82", "at line 2, column 1"}),
    [](const auto& info) { return info.param.name; });

// A folder moved away and another put at its path while a file is written into it: the write,
// its temporary name and the rename all stay in the folder that was opened, and nothing is left
// in either.
TEST(ReplaceFileInTest, StaysInTheOpenedFolderWhenItsPathLeadsElsewhere) {
    TempFolder root;
    const std::string site = root / "site";
    std::filesystem::create_directory(site);
    testkit::writeBytes(site + "/index.html", "old");
    const int folder = ::open(site.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto swap = [&] {
        std::filesystem::rename(site, root / "moved");
        std::filesystem::create_directory(site);
    };

    replaceFileIn(folder, "index.html", site + "/index.html", "new", nullptr, swap);
    ::close(folder);

    EXPECT_EQ(testkit::readBytes(root / "moved/index.html"), "new");
    EXPECT_THAT(testkit::namesIn(root / "moved"), ElementsAre("index.html"));
    EXPECT_THAT(testkit::namesIn(site), ::testing::IsEmpty());
}

// What the check before a new entry throws ends the write with nothing of it in the folder,
// whether the file was there before or not.
TEST(ReplaceFileInTest, AStopBeforeTheEntryLeavesTheFolderAsItWas) {
    TempFolder root;
    testkit::writeBytes(root / "index.html", "old");
    const int folder = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto refuse = [] { throw std::runtime_error("stopped"); };

    EXPECT_THROW(replaceFileIn(folder, "index.html", root / "index.html", "new", nullptr, refuse),
                 std::runtime_error);
    EXPECT_THROW(replaceFileIn(folder, "new.html", root / "new.html", "new", nullptr, refuse),
                 std::runtime_error);
    ::close(folder);

    EXPECT_THAT(testkit::namesIn(root.path().string()), ElementsAre("index.html"));
    EXPECT_EQ(testkit::readBytes(root / "index.html"), "old");
}

} // namespace
} // namespace velmora
