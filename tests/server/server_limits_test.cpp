// SPDX-License-Identifier: MIT
#include "descriptor_limit.h"
#include "live_channel.h"
#include "server_limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <sys/resource.h>

namespace velmora {
namespace {

// Lowers this process's soft limit of open descriptors for as long as it lives.
class SoftLimit {
  public:
    explicit SoftLimit(rlim_t soft) {
        if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0 || saved_.rlim_cur < soft)
            throw std::runtime_error("cannot set the descriptor limit to " + std::to_string(soft));
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~SoftLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    SoftLimit(const SoftLimit&) = delete;
    SoftLimit& operator=(const SoftLimit&) = delete;

  private:
    rlimit saved_{};
};

TEST(ConnectionCap, FollowsTheLimitWhileDescriptorsLast) {
    EXPECT_EQ(connectionCap({.maxConnections = 4}), 4u);
    EXPECT_EQ(connectionCap({.maxConnections = 0}), 1u);
}

struct BudgetCase {
    rlim_t limit;
    std::size_t maxRefused;
    std::size_t expectedCap;
};

std::ostream& operator<<(std::ostream& out, const BudgetCase& c) {
    return out << c.limit << " descriptors, " << c.maxRefused << " refusals";
}

class DescriptorBudget : public ::testing::TestWithParam<BudgetCase> {};

// Everything the server may hold, counted against the limit less the application's share: three
// fixed, two per live channel place, two per refusal place (its socket, and one lingering after
// its answer), two per connection (its socket and its file). The rest of the application keeps
// its share whatever the crowd.
TEST_P(DescriptorBudget, CountsWhatConnectionsHoldAndLeavesTheApplicationItsShare) {
    const BudgetCase& c = GetParam();
    const SoftLimit limit(c.limit);
    const ServerLimits limits{.maxConnections = SIZE_MAX, .maxRefused = c.maxRefused};
    const std::size_t cap = connectionCap(limits);
    EXPECT_EQ(cap, c.expectedCap);
    EXPECT_EQ(socketCap(limits), cap + 2 * c.maxRefused);
    const std::size_t heldAtMost = 3 + 2 * maxLiveChannels + socketCap(limits) + cap;
    if (c.expectedCap > 1) { // a single connection is served whatever the limit
        EXPECT_LE(heldAtMost + applicationDescriptors, c.limit);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, DescriptorBudget,
                         ::testing::Values(BudgetCase{1024, 64, (1024 - 128 - 3 - 128 - 128) / 2},
                                           BudgetCase{1024, 0, (1024 - 128 - 3 - 128) / 2},
                                           BudgetCase{4096, 64, (4096 - 128 - 3 - 128 - 128) / 2},
                                           BudgetCase{400, 64, 6}, BudgetCase{300, 64, 1}));

} // namespace
} // namespace velmora
