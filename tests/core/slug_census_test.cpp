// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "slug_census.h"

namespace velmora {
namespace {

// The names a warm-up listed, the names reported since (one update each), and whether the
// asked name may take its page without the folder listed again.
struct CensusCase {
    std::string name;
    // Handed to take() once, before any update is counted. An empty list still counts as a
    // listing, as the AnEmptyFolder row shows.
    std::vector<std::string> listed;
    // One countIn() call per inner list, in this order, so a row can put two clashing names in
    // separate updates.
    std::vector<std::vector<std::string>> reported;
    std::string asked;
    bool alone;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CensusCase.
void PrintTo(const CensusCase& c, std::ostream* os) {
    *os << c.name;
}

class SlugCensusTest : public ::testing::TestWithParam<CensusCase> {};

TEST_P(SlugCensusTest, ANoteIsAloneOnlyWhenNoOtherKnownNameSharesItsSlug) {
    const CensusCase& c = GetParam();
    SlugCensus census;
    // The listing has to come first: countIn() waits for it, and on this single thread nothing
    // could supply it later.
    census.take(c.listed);
    for (const std::vector<std::string>& names : c.reported)
        ASSERT_TRUE(census.countIn(names, {}));

    // Asked after all updates are in, so a later name can end an earlier one's being alone: "My
    // Notes.md" and "my-notes.md" share my-notes.html. A name reported again does not count
    // against itself.
    EXPECT_EQ(census.isAloneInItsSlug(c.asked), c.alone);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SlugCensusTest,
    ::testing::Values(
        CensusCase{"ListedAlone", {"a.md", "b.md"}, {{"a.md"}}, "a.md", true},
        CensusCase{"ListedBesideANameOfItsSlug",
                   {"My Notes.md", "b.md", "my-notes.md"},
                   {{"my-notes.md"}},
                   "my-notes.md",
                   false},
        CensusCase{"NewWhereAListedNameHasItsSlug",
                   {"My Notes.md", "b.md"},
                   {{"my-notes.md"}},
                   "my-notes.md",
                   false},
        CensusCase{"NewOfAFreshSlug", {"a.md", "b.md"}, {{"d.md"}}, "d.md", true},
        CensusCase{"NewBesideANameReportedEarlier",
                   {"a.md"},
                   {{"My Notes.md"}, {"my-notes.md"}},
                   "my-notes.md",
                   false},
        CensusCase{"TheEarlierOneAskedAfterTheLaterCame",
                   {"a.md"},
                   {{"My Notes.md"}, {"my-notes.md"}},
                   "My Notes.md",
                   false},
        CensusCase{"ReportedAgainAndAgain", {"a.md"}, {{"a.md"}, {"a.md", "b.md"}}, "a.md", true},
        CensusCase{"AnEmptyFolder", {}, {{"a.md"}}, "a.md", true}),
    [](const auto& info) { return info.param.name; });

// An update during the warm-up may come before the listing: it waits for it, and for no more.
TEST(SlugCensusWaitTest, CountingWaitsForTheListingTakenOnAnotherThread) {
    SlugCensus census;
    // Declared after the census, so it is destroyed first: the jthread joins before the census it
    // uses goes away.
    std::jthread warmUp([&] { census.take({"My Notes.md"}); });

    // The empty token can never be stopped, so only take() can end this wait. The result is the
    // same if take() ran first.
    ASSERT_TRUE(census.countIn({"my-notes.md"}, {}));
    EXPECT_FALSE(census.isAloneInItsSlug("my-notes.md"));
}

TEST(SlugCensusWaitTest, AWarmUpThatEndsUnlistedLeavesTheCensusKnowingNothing) {
    SlugCensus census;
    std::jthread warmUp([&] { census.close(); });

    // Closing without a listing gives false, whichever thread gets there first.
    EXPECT_FALSE(census.countIn({"a.md"}, {}));
}

TEST(SlugCensusWaitTest, AStoppedPreviewEndsTheWait) {
    SlugCensus census;
    std::stop_source stop;
    // Nothing here calls take() or close(), so the stop request alone must end the wait.
    std::jthread stopper([&] { stop.request_stop(); });

    EXPECT_FALSE(census.countIn({"a.md"}, stop.get_token()));
}

} // namespace
} // namespace velmora
