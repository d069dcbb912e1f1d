// SPDX-License-Identifier: MIT
#include "timeouts.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velmora {
namespace {

using namespace std::chrono_literals;

struct SweepCase {
    std::chrono::milliseconds idle;
    std::chrono::milliseconds request;
    std::chrono::milliseconds write;
    std::chrono::milliseconds grace;
    std::chrono::milliseconds expected;
};

class SweepInterval : public ::testing::TestWithParam<SweepCase> {};

// A quarter of the shortest deadline or grace, kept between 5 ms (no busy wake-ups) and one
// second (a long deadline is still enforced within a second).
TEST_P(SweepInterval, IsAQuarterOfTheShortestDeadlineWithinBounds) {
    const SweepCase& c = GetParam();
    const ServerLimits limits{.idleTimeout = c.idle,
                              .requestTimeout = c.request,
                              .writeTimeout = c.write,
                              .newcomerGrace = c.grace};
    EXPECT_EQ(sweepInterval(limits), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SweepInterval,
    ::testing::Values(SweepCase{60s, 30s, 30s, 10s, 1000ms}, SweepCase{60s, 30s, 30s, 1s, 250ms},
                      SweepCase{300ms, 10s, 10s, 10s, 75ms}, SweepCase{10s, 200ms, 10s, 10s, 50ms},
                      SweepCase{10s, 10s, 400ms, 10s, 100ms}, SweepCase{10s, 10s, 10s, 300ms, 75ms},
                      SweepCase{8ms, 10s, 10s, 10s, 5ms}, SweepCase{4s, 4s, 4s, 4s, 1000ms}));

} // namespace
} // namespace velmora
