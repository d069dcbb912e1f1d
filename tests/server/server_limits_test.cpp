// SPDX-License-Identifier: MIT
#include "descriptor_limit.h"
#include "server_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace velmora {
namespace {

TEST(ConnectionCap, FollowsTheLimitWhileDescriptorsLast) {
    EXPECT_EQ(connectionCap({.maxConnections = 4}), 4u);
    EXPECT_EQ(connectionCap({.maxConnections = 0}), 1u);
}

TEST(ConnectionCap, NeverTakesMoreThanHalfTheDescriptors) {
    const std::size_t descriptors = openFileLimit(SIZE_MAX);
    ASSERT_NE(descriptors, SIZE_MAX) << "the system does not tell its descriptor limit";
    EXPECT_EQ(connectionCap({.maxConnections = SIZE_MAX}),
              std::max<std::size_t>(1, descriptors / 2));
}

} // namespace
} // namespace velmora
