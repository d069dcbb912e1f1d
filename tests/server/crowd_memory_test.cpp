// SPDX-License-Identifier: MIT
#include "crowd_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace velmora {
namespace {

struct CrowdCase {
    const char* name;
    std::vector<std::size_t> counts; // the number of connections, change after change
    std::vector<bool> handBack;      // what countChanged answers to each
};

std::ostream& operator<<(std::ostream& out, const CrowdCase& c) {
    return out << c.name;
}

class CrowdMemoryRule : public ::testing::TestWithParam<CrowdCase> {};

// The memory goes back when the connections fall to a quarter of their height, whatever that
// height was, and again for each further fall to a quarter of where it was last handed back.
TEST_P(CrowdMemoryRule, HandsBackOnceTheCrowdHasFallenToAQuarter) {
    CrowdMemory memory;
    std::vector<bool> answers;
    for (std::size_t count : GetParam().counts)
        answers.push_back(memory.countChanged(count));
    EXPECT_EQ(answers, GetParam().handBack);
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, CrowdMemoryRule,
    ::testing::Values(
        CrowdCase{"OneConnection", {1, 0}, {false, true}},
        CrowdCase{"SmallCrowd", {4, 3, 2, 1, 0}, {false, false, false, true, true}},
        CrowdCase{"LargeCrowd", {1000, 251, 250, 100, 0}, {false, false, true, false, true}},
        CrowdCase{"RisesAgain", {8, 2, 1, 8, 2}, {false, true, false, false, true}},
        CrowdCase{"NeverEmpty", {0, 0}, {false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
