// SPDX-License-Identifier: MIT
// The generate sequence run on the worker pool: whatever the order in which notes finish
// rendering, pages are written, logged and counted in list order, and nothing past a failing
// note is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sched.h>
#include <sys/stat.h>
#include <thread>

#include "child_process.h"
#include "log_capture.h"
#include "render_ahead.h"
#include "site.h"
#include "temp_folder.h"
#include "worker_pool.h"

namespace velmora {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testkit::readBytes;
using testkit::TempFolder;
using testkit::writeBytes;

// Runs runGenerateSite over a folder of small notes and compares its report, progress calls, log
// and files with what the case predicts from the index of its failing note. Further tests drive
// RenderAhead directly with chosen thread counts and windows, and check that usableCpuCount
// follows the process's affinity. This constant is the largest size_t, so it never equals a note's
// index and can stand for a run without a failure.
constexpr std::size_t none = static_cast<std::size_t>(-1);

struct RunCase {
    std::string name;
    std::size_t notes;
    std::size_t failing; // the index of the note that is not UTF-8, or none
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

// Pads the index to four digits, so 7 gives n0007 and 150 gives n0150, and names sort in list
// order. The min keeps the subtraction from wrapping round for an index of five digits or more,
// which is then left unpadded.
std::string nameOf(std::size_t i) {
    const std::string digits = std::to_string(i);
    return "n" + std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits;
}

class GenerateRunTest : public ::testing::TestWithParam<RunCase> {
  protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(notes.c_str(), 0755), 0);
        data.markdownFolder = notes;
        // Notes of very different lengths finish out of order on the pool.
        for (std::size_t i = 0; i < GetParam().notes; ++i) {
            const std::string path = notes + "/" + nameOf(i) + ".md";
            // The lone byte E9 opens a multi-byte UTF-8 sequence that never continues. It follows
            // three characters, which is why the expected error names column 4. In valid notes the
            // filler grows from nothing to 18000 bytes and starts again at each seventh note.
            writeBytes(path, i == GetParam().failing
                                 ? "caf\xe9"
                                 : "note " + std::to_string(i) + std::string((i % 7) * 3000, 'x'));
            data.markdownFiles.push_back(path);
        }
    }

    std::string site() const { return notes + "/Notes site"; }
    std::string page(std::size_t i) const { return site() + "/pages/" + nameOf(i) + ".html"; }
    // Pages before the failing note are written and it ends the run, so its index is also the
    // number of pages: failing at 150 leaves pages 0 to 149, failing at 0 leaves none.
    std::size_t written() const {
        return GetParam().failing == none ? GetParam().notes : GetParam().failing;
    }

    // The total stays the full number of notes even when the run stops early: 300 notes failing at
    // 150 give (1, 300) up to (150, 300).
    std::vector<std::pair<std::size_t, std::size_t>> expectedProgress() const {
        std::vector<std::pair<std::size_t, std::size_t>> progress;
        for (std::size_t i = 0; i < written(); ++i)
            progress.emplace_back(i + 1, GetParam().notes);
        return progress;
    }

    // The folder's line, then one line a page written, in list order.
    std::vector<std::string> expectedPageLog() const {
        std::vector<std::string> lines;
        // The folder is made before the first page is written, so its line is expected even when
        // note 0 fails. With no notes there is no folder and no line.
        if (GetParam().notes > 0)
            lines.push_back("New folder created: " + site());
        for (std::size_t i = 0; i < written(); ++i)
            lines.push_back("Created HTML file: " + page(i));
        return lines;
    }

    // Also looks past the failure: later notes may already have been rendered on the pool, but no
    // page of theirs may reach the disk.
    void expectPagesUpToTheFailure() const {
        for (std::size_t i = 0; i < GetParam().notes; ++i) {
            if (i < written())
                EXPECT_THAT(readBytes(page(i)),
                            ::testing::HasSubstr("<p>note " + std::to_string(i)));
            else
                EXPECT_FALSE(std::filesystem::exists(page(i))) << page(i);
        }
    }

    void expectStoppedAtTheFailure(const GenerateReport& report) const {
        EXPECT_EQ(report.error,
                  data.markdownFiles[GetParam().failing] + ": not valid UTF-8 at line 1, column 4");
        EXPECT_FALSE(report.siteBuilt);
        EXPECT_FALSE(std::filesystem::exists(site() + "/index.html"));
        // The whole log must match here, so a line about the index or a later page would fail the
        // test.
        EXPECT_THAT(log.lines(), ElementsAreArray(expectedPageLog()));
    }

    void expectCompleted(const GenerateReport& report) const {
        const std::size_t count = GetParam().notes;
        EXPECT_EQ(report.error, "");
        // An empty list is no error, but it builds no site and gets a message of its own.
        EXPECT_EQ(report.siteBuilt, count > 0);
        EXPECT_EQ(report.message, count > 0 ? "Generated " + std::to_string(count) + " URLs"
                                            : "No markdown files to process.");
        std::vector<std::string> expectedLog = expectedPageLog();
        if (count > 0)
            expectedLog.push_back("Created index.html file: " + site() + "/index.html");
        const std::vector<std::string> lines = log.lines();
        // Must come before the comparison below, which steps expectedLog.size() lines into the log
        // and would run past the end of a shorter one. Lines after the expected ones are allowed.
        ASSERT_GE(lines.size(), expectedLog.size());
        EXPECT_THAT(std::vector(lines.begin(), lines.begin() + expectedLog.size()),
                    ElementsAreArray(expectedLog));
    }

    // Members are built in the order declared, and notes takes its path from root, so root has to
    // stay first.
    TempFolder root;
    std::string notes = root / "Notes";
    FolderData data;
    testkit::LogCapture log;
};

TEST_P(GenerateRunTest, WritesLogsAndCountsInListOrderUpToAFailure) {
    const RunCase& c = GetParam();
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const auto caller = std::this_thread::get_id();
    bool onCallersThread = true;

    const GenerateReport report = runGenerateSite(data, [&](std::size_t done, std::size_t total) {
        progress.emplace_back(done, total);
        // Once false it stays false, so a single call from a pool thread is enough to fail the
        // test.
        onCallersThread = onCallersThread && std::this_thread::get_id() == caller;
        // The count starts at 1, so the page just finished is done - 1. It must be on disk by the
        // time its progress is reported.
        EXPECT_TRUE(std::filesystem::is_regular_file(page(done - 1)));
    });

    EXPECT_THAT(progress, ElementsAreArray(expectedProgress()));
    EXPECT_TRUE(onCallersThread);
    EXPECT_EQ(report.pagesWritten, written());
    EXPECT_EQ(report.siteFolder, c.notes > 0 ? site() : "");
    EXPECT_EQ(report.siteName, c.notes > 0 ? "Notes" : "");
    expectPagesUpToTheFailure();
    if (c.failing != none)
        expectStoppedAtTheFailure(report);
    else
        expectCompleted(report);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GenerateRunTest,
    ::testing::Values(RunCase{"ZeroNotes", 0, none}, RunCase{"OneNote", 1, none},
                      RunCase{"OneFailingNote", 1, 0}, RunCase{"FailingFirst", 60, 0},
                      RunCase{"FailingInTheMiddle", 300, 150}, RunCase{"FailingLast", 60, 59},
                      RunCase{"ManyNotes", 500, none}),
    [](const auto& info) { return info.param.name; });

TEST(GenerateReportTest, AFolderWithoutANameIsReportedNotThrown) {
    testkit::LogCapture log;
    // The root path has no last component to name a site after.
    const FolderData data{.markdownFolder = "/", .markdownFiles = {"/a.md"}};
    const GenerateReport report = runGenerateSite(data);
    EXPECT_THAT(report.error, ::testing::HasSubstr("a site needs a folder with a name"));
    EXPECT_EQ(report.siteFolder, "");
    EXPECT_FALSE(report.siteBuilt);
}

// The ordering itself, with more threads than this machine may have and windows small enough
// that notes wait for their slot.
struct OrderCase {
    std::string name;
    std::size_t threads;
    std::size_t window;
    std::size_t count;
    // Indexes whose work throws. Unlike in a generate run, a failure does not end the sequence.
    std::vector<std::size_t> failing;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderAheadTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RenderAheadTest, HandsEveryResultOutOnceInListOrder) {
    const OrderCase& c = GetParam();
    const auto work = [&](std::size_t i) {
        if (std::find(c.failing.begin(), c.failing.end(), i) != c.failing.end())
            throw std::runtime_error("failed " + std::to_string(i));
        // The page text carries the index, which is how the order of the results is checked.
        return RenderedNote{std::to_string(i), std::string(i % 5, 'e'), i, false};
    };
    RenderAhead notes(c.count, work, c.threads, c.window);
    std::vector<std::string> handed, expected;
    for (std::size_t i = 0; i < c.count; ++i) {
        const RenderAhead::Result result = notes.next();
        // An exception thrown by the work comes back inside the result at its own position, so
        // next() can be called on for the notes behind it. With 17 and 18 failing, "failed 17" and
        // "failed 18" are followed by "19".
        if (result.error) {
            try {
                std::rethrow_exception(result.error);
            } catch (const std::exception& error) {
                handed.emplace_back(error.what());
            }
        } else {
            handed.push_back(result.note.page);
        }
        const bool fails = std::find(c.failing.begin(), c.failing.end(), i) != c.failing.end();
        expected.push_back(fails ? "failed " + std::to_string(i) : std::to_string(i));
    }
    EXPECT_EQ(handed, expected);
}

INSTANTIATE_TEST_SUITE_P(Pools, RenderAheadTest,
                         ::testing::Values(OrderCase{"CallerAlone", 0, 4, 50, {3}},
                                           OrderCase{"OneThread", 1, 2, 200, {0, 199}},
                                           OrderCase{"MoreThreadsThanWindow", 8, 3, 500, {17, 18}},
                                           OrderCase{"WindowOfOne", 4, 1, 100, {}},
                                           OrderCase{"FewerNotesThanThreads", 6, 0, 2, {1}},
                                           OrderCase{"NoNotes", 3, 0, 0, {}}),
                         [](const auto& info) { return info.param.name; });

// Leaving early (a failure in stop mode) must wait for the running work and drop the rest.
TEST(RenderAheadTest, LeavingEarlyDropsTheWorkNotStarted) {
    // Declared outside the block so that it outlives the pool threads that count in it, and atomic
    // because they do so at the same time.
    std::atomic<std::size_t> started = 0;
    {
        RenderAhead notes(
            10000,
            [&](std::size_t i) {
                ++started;
                return RenderedNote{std::to_string(i), {}, 0, false};
            },
            3, 8);
        // Only one of the 10000 results is taken; the end of the block then destroys the pool with
        // the rest outstanding.
        EXPECT_EQ(notes.next().note.page, "0");
    }
    EXPECT_LE(started.load(), 9u); // the window and the one slot freed by the note handed out
}

TEST(UsableCpuCountTest, FollowsTheAffinityMask) {
    EXPECT_GE(usableCpuCount(), 1u);
    // Done in a child process, so that the narrowed mask does not stay on the process running the
    // other tests.
    const std::string report = testkit::inChild([] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ::sched_getaffinity(0, sizeof set, &set);
        // Searches for a CPU the process may already use, since CPU 0 can be outside its mask, and
        // then narrows the mask to that one.
        int first = 0;
        while (!CPU_ISSET(first, &set))
            ++first;
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        if (::sched_setaffinity(0, sizeof set, &set) != 0)
            return std::string("cannot narrow the affinity");
        return std::to_string(usableCpuCount());
    });
    EXPECT_EQ(report, "1");
}

} // namespace
} // namespace velmora
