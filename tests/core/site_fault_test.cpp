// SPDX-License-Identifier: MIT
// The generator against real failures of the disk and of the folders around it: each run must
// name the file that failed, keep every file already on disk whole, and leave no temporary
// file behind. Failures that change the whole process (resource limits, the user, a mount
// namespace) happen in a forked child; the parent looks at the disk afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "file_io.h"
#include "log_capture.h"
#include "site.h"
#include "temp_folder.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using testkit::filesUnder;
using testkit::fillLeaving;
using testkit::inChild;
using testkit::namesIn;
using testkit::readBytes;
using testkit::TempFolder;
using testkit::temporaryFilesIn;
using testkit::writeBytes;

using Files = std::map<std::string, std::string>;

// What `after` must be: `before`, except the files listed in `rewritten`, which must hold
// the new text of their notes. Returns the paths that break this, or "nothing lost".
std::string compareDisk(const Files& before, const Files& after,
                        const std::vector<std::string>& rewritten) {
    Files expected = before;
    for (const std::string& path : rewritten) {
        const auto found = after.find(path);
        if (found == after.end() || found->second.find("new ") == std::string::npos)
            return "not rewritten: " + path;
        expected[path] = found->second;
    }
    std::string changed;
    for (const auto& [path, bytes] : after) {
        const auto old = expected.find(path);
        if (old == expected.end() || old->second != bytes)
            changed += " " + path;
    }
    for (const auto& [path, bytes] : expected) {
        if (!after.contains(path))
            changed += " -" + path;
    }
    return changed.empty() ? "nothing lost" : "changed:" + changed;
}

// A notes folder "Notes" whose site was generated once from the old text of its notes; the
// notes then got new text, so a test sees which pages a later run rewrote.
class SiteFaultTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::mkdir(notes.c_str(), 0755), 0); }

    void TearDown() override {
        // Give the owner every right back, so the temporary folder can be removed.
        std::error_code ignored;
        std::filesystem::permissions(root.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (auto it = std::filesystem::recursive_directory_iterator(root.path(), ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
    }

    // Generates the site from "old" texts, then gives every note its new text.
    void generateThenEdit(const std::vector<std::pair<std::string, std::string>>& newNotes) {
        data.markdownFolder = notes;
        data.markdownFiles.clear();
        for (const auto& [name, text] : newNotes) {
            writeBytes(notes + "/" + name, "old " + name);
            data.markdownFiles.push_back(notes + "/" + name);
        }
        ASSERT_NO_THROW(generateSite(data));
        for (const auto& [name, text] : newNotes)
            writeBytes(notes + "/" + name, text);
    }

    static std::vector<std::pair<std::string, std::string>> threeNotes() {
        return {{"a.md", "new a"}, {"b.md", "new b"}, {"c.md", "new c"}};
    }

    // Thirty notes whose pages fit in a few kilobytes each but whose index needs more than 4 KiB.
    static std::vector<std::pair<std::string, std::string>> thirtyNotes() {
        std::vector<std::pair<std::string, std::string>> list;
        for (int i = 10; i < 40; ++i)
            list.emplace_back("n" + std::to_string(i) + ".md", "new " + std::string(150, 'w'));
        return list;
    }

    std::string site() const { return notes + "/Notes site"; }

    TempFolder root;
    std::string notes = root / "Notes";
    FolderData data;
    testkit::LogCapture log;
};

struct FileSizeCase {
    std::string name;
    bool manyNotes;      // thirtyNotes() instead of threeNotes()
    std::string bigNote; // a note given 20,000 bytes of new text, or none
    rlim_t limit;
    std::string failing; // relative to the notes folder
    std::vector<std::string> rewritten;
};

void PrintTo(const FileSizeCase& c, std::ostream* os) {
    *os << c.name;
}

class FileSizeLimitTest : public SiteFaultTest,
                          public ::testing::WithParamInterface<FileSizeCase> {};

TEST_P(FileSizeLimitTest, StopsAtTheFileAndKeepsEverythingOnDisk) {
    const FileSizeCase& c = GetParam();
    generateThenEdit(c.manyNotes ? thirtyNotes() : threeNotes());
    if (!c.bigNote.empty())
        writeBytes(notes + "/" + c.bigNote, "new " + std::string(20000, 'x'));
    const Files before = filesUnder(notes);

    const std::string report = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing us
        const rlimit limit{c.limit, c.limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        generateSite(data);
        return std::string("generated");
    });

    EXPECT_EQ(report, "error: " + notes + "/" + c.failing + ": File too large");
    EXPECT_EQ(compareDisk(before, filesUnder(notes), c.rewritten), "nothing lost");
    EXPECT_THAT(temporaryFilesIn(site() + "/pages"), ::testing::IsEmpty());
    EXPECT_THAT(temporaryFilesIn(site()), ::testing::IsEmpty());
}

std::vector<std::string> allThirtyPages() {
    std::vector<std::string> pages;
    for (int i = 10; i < 40; ++i)
        pages.push_back("Notes site/pages/n" + std::to_string(i) + ".html");
    return pages;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FileSizeLimitTest,
    ::testing::Values(
        FileSizeCase{
            "MidPage", false, "b.md", 8192, "Notes site/pages/b.html", {"Notes site/pages/a.html"}},
        FileSizeCase{"MidIndex", true, "", 4096, "Notes site/index.html", allThirtyPages()}),
    [](const auto& info) { return info.param.name; });

TEST_F(SiteFaultTest, ATemporaryFileLeftByAKilledRunIsRemovedNextTime) {
    generateThenEdit(threeNotes());
    writeBytes(notes + "/b.md", "new " + std::string(20000, 'x'));

    const std::string report = inChild([&] {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit); // SIGXFSZ kills the run halfway through b.html
        generateSite(data);
        return std::string("generated");
    });
    ASSERT_EQ(report, "killed by signal " + std::to_string(SIGXFSZ));
    ASSERT_EQ(temporaryFilesIn(site() + "/pages").size(), 1u);

    ASSERT_NO_THROW(generateSite(data));
    EXPECT_THAT(namesIn(site() + "/pages"), ::testing::ElementsAre("a.html", "b.html", "c.html"));
    EXPECT_THAT(readBytes(site() + "/pages/b.html"), HasSubstr("new xxxx"));
}

// A fault made to the folders after the first generation, and what the next run must report.
struct SurroundingsCase {
    std::string name;
    std::function<void(const std::string& notes)> breakIt;
    std::string failing; // relative to the notes folder
    std::string cause;
    std::vector<std::string> rewritten;
};

void PrintTo(const SurroundingsCase& c, std::ostream* os) {
    *os << c.name;
}

class SurroundingsTest : public SiteFaultTest,
                         public ::testing::WithParamInterface<SurroundingsCase> {};

// Runs as an unprivileged user where the tests run as root, since root ignores permission bits.
TEST_P(SurroundingsTest, NamesTheFileAndKeepsEverythingOnDisk) {
    const SurroundingsCase& c = GetParam();
    generateThenEdit(threeNotes());
    c.breakIt(notes);
    const Files before = filesUnder(notes);
    ASSERT_NO_THROW(testkit::handOverForUnprivilegedChild(root.path()));

    const std::string report = inChild([&] {
        testkit::dropRootPrivileges();
        generateSite(data);
        return std::string("generated");
    });

    EXPECT_EQ(report, "error: " + notes + "/" + c.failing + ": " + c.cause);
    EXPECT_EQ(compareDisk(before, filesUnder(notes), c.rewritten), "nothing lost");
    if (std::filesystem::is_directory(site() + "/pages")) {
        EXPECT_THAT(temporaryFilesIn(site() + "/pages"), ::testing::IsEmpty());
    }
    EXPECT_FALSE(std::filesystem::exists(root / "elsewhere"));
}

void makeReadOnly(const std::string& path) {
    ASSERT_EQ(::chmod(path.c_str(), 0555), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SurroundingsTest,
    ::testing::Values(
        SurroundingsCase{
            "ReadOnlyPagesFolder",
            [](const std::string& notes) { makeReadOnly(notes + "/Notes site/pages"); },
            "Notes site/pages/a.html",
            "Permission denied",
            {}},
        SurroundingsCase{
            "ReadOnlySiteFolder",
            [](const std::string& notes) { makeReadOnly(notes + "/Notes site"); },
            "Notes site/index.html",
            "Permission denied",
            {"Notes site/pages/a.html", "Notes site/pages/b.html", "Notes site/pages/c.html"}},
        SurroundingsCase{"PagesFolderReplacedByAFile",
                         [](const std::string& notes) {
                             std::filesystem::remove_all(notes + "/Notes site/pages");
                             writeBytes(notes + "/Notes site/pages", "a file, not a folder");
                         },
                         "Notes site/pages",
                         "cannot create the folder: a file is in the way",
                         {}},
        SurroundingsCase{"SiteFolderIsADanglingLink",
                         [](const std::string& notes) {
                             std::filesystem::remove_all(notes + "/Notes site");
                             std::filesystem::create_symlink("../elsewhere", notes + "/Notes site");
                         },
                         "Notes site",
                         "cannot create the folder: a link that leads nowhere is in the way",
                         {}},
        SurroundingsCase{"NoteDeletedSinceTheListing",
                         [](const std::string& notes) { std::filesystem::remove(notes + "/b.md"); },
                         "b.md",
                         "No such file or directory",
                         {"Notes site/pages/a.html"}},
        SurroundingsCase{
            "NoteMadeUnreadable",
            [](const std::string& notes) { ASSERT_EQ(::chmod((notes + "/b.md").c_str(), 0), 0); },
            "b.md",
            "Permission denied",
            {"Notes site/pages/a.html"}},
        SurroundingsCase{"NoteReplacedByAFolder",
                         [](const std::string& notes) {
                             std::filesystem::remove(notes + "/b.md");
                             std::filesystem::create_directory(notes + "/b.md");
                         },
                         "b.md",
                         "not a regular file",
                         {"Notes site/pages/a.html"}}),
    [](const auto& info) { return info.param.name; });

struct DiskFullCase {
    std::string name;
    off_t room;
    std::string failing; // relative to the notes folder
    std::vector<std::string> rewritten;
};

void PrintTo(const DiskFullCase& c, std::ostream* os) {
    *os << c.name;
}

class DiskFullTest : public SiteFaultTest, public ::testing::WithParamInterface<DiskFullCase> {};

// Needs root (or the right to make a mount namespace) for a small tmpfs only this child sees;
// skipped elsewhere. Everything is checked inside the child, the only process that sees it.
TEST_P(DiskFullTest, StopsAtTheFileAndKeepsEverythingOnDisk) {
    const DiskFullCase& c = GetParam();
    const std::string report = inChild([&]() -> std::string {
        if (const std::string why = testkit::mountPrivateTmpfs(notes, 1 << 20); !why.empty())
            return "skip: " + why;
        generateThenEdit(thirtyNotes());
        fillLeaving(notes, c.room);
        const Files before = filesUnder(notes);
        std::string outcome = "generated";
        try {
            generateSite(data);
        } catch (const std::exception& error) {
            outcome = std::string("error: ") + error.what();
        }
        const std::string leftovers =
            temporaryFilesIn(site() + "/pages").empty() && temporaryFilesIn(site()).empty()
                ? ""
                : ", temporary files left";
        return outcome + "; " + compareDisk(before, filesUnder(notes), c.rewritten) + leftovers;
    });
    if (report.starts_with("skip: "))
        GTEST_SKIP() << "no private tmpfs to fill here: " << report.substr(6);
    EXPECT_EQ(report,
              "error: " + notes + "/" + c.failing + ": No space left on device; nothing lost");
}

INSTANTIATE_TEST_SUITE_P(
    Disks, DiskFullTest,
    ::testing::Values(DiskFullCase{"FullBeforeTheFirstPage", 0, "Notes site/pages/n10.html", {}},
                      // One free block: each page takes it and gives back its old page's block,
                      // so every page fits but the index, which needs two, does not.
                      DiskFullCase{"RoomForThePagesButNotTheIndex", 4096, "Notes site/index.html",
                                   allThirtyPages()}),
    [](const auto& info) { return info.param.name; });

// A first generation, its pages rendered ahead on every core, on a disk with room for five
// pages: the first five are written and the sixth names the cause, whatever order the workers
// finished in. Several rounds give them the chance to differ.
TEST_F(SiteFaultTest, AFirstGenerationStopsAtThePageThatFindsNoRoom) {
    const std::string report = inChild([&]() -> std::string {
        if (const std::string why = testkit::mountPrivateTmpfs(notes, 1 << 20); !why.empty())
            return "skip: " + why;
        data.markdownFolder = notes;
        for (const auto& [name, text] : thirtyNotes()) {
            writeBytes(notes + "/" + name, text);
            data.markdownFiles.push_back(notes + "/" + name);
        }
        std::string outcomes;
        for (int round = 0; round < 5; ++round) {
            std::filesystem::remove_all(site());
            std::filesystem::remove(notes + "/filler");
            std::filesystem::create_directories(site() + "/pages");
            fillLeaving(notes, 5 * 4096);
            std::string outcome = "generated";
            try {
                generateSite(data);
            } catch (const std::exception& error) {
                outcome = std::string("error: ") + error.what();
            }
            std::string pages;
            for (const std::string& name : namesIn(site() + "/pages"))
                pages += " " + name;
            outcomes += outcome + ";" + pages + "\n";
        }
        return outcomes;
    });
    if (report.starts_with("skip: "))
        GTEST_SKIP() << "no private tmpfs to fill here: " << report.substr(6);
    const std::string round = "error: " + notes +
                              "/Notes site/pages/n15.html: No space left on device; n10.html "
                              "n11.html n12.html n13.html n14.html\n";
    EXPECT_EQ(report, round + round + round + round + round);
}

} // namespace
} // namespace velmora
