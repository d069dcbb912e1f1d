// SPDX-License-Identifier: MIT
#include "request_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace velmora {
namespace {

// Runs request targets through normalizeRequestPath and compares whole results, first those that
// yield a path, then those that yield none.
TEST(NormalizeRequestPath, DecodesUnreservedAndRemovesDotSegments) {
    const std::pair<std::string, std::string> cases[] = {
        {"/", "/"},           {"/a/b/../c", "/a/c"},
        {"/a/./b", "/a/b"},   {"/a/b/..", "/a/"},
        {"/a/b/.", "/a/b/"},  {"/..", "/"},
        {"/../..", "/"},      {"/%7Euser/%41%2d%5F%2E", "/~user/A-_."},
        {"/%2e%2E/", "/"},    {"/a%2Fb", "/a%2Fb"},
        {"/a%2fb", "/a%2fb"}, {"/a%20b", "/a%20b"},
        {"/a%zz", "/a%zz"},   {"/a%4", "/a%4"},
        {"/a%", "/a%"},       {"/x?y=../z", "/x"},
        {"/x#../z", "/x"},    {"/a//b", "/a//b"},
    };
    // "/%2e%2E/" gives "/" only if escapes are decoded before dot segments are removed; "%2F"
    // stays encoded, since decoding it would split one segment in two.
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(normalizeRequestPath(target), expected) << target;
    // A target without a leading slash gives nullopt, not an empty path.
    for (const char* target : {"", "*", "a/b", "http://localhost/", "?x"})
        EXPECT_EQ(normalizeRequestPath(target), std::nullopt) << target;
}

} // namespace
} // namespace velmora
