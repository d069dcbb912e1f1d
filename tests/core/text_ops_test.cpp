// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "text_ops.h"

namespace velmora {
namespace {

TEST(RemoveAll, IsOneLeftToRightPass) {
    // The match at index 3 is cut out of "a.m.mdd", leaving "a.m" and "d". The ".md" they form
    // together is not searched again.
    EXPECT_EQ(removeAll("a.m.mdd", ".md"), "a.md");
    EXPECT_EQ(removeAll("My site plans site", " site"), "My plans");
    // Two matches side by side both go, since the pass carries on right after the first one.
    EXPECT_EQ(removeAll("notes.md.md", ".md"), "notes");
    EXPECT_EQ(removeAll("", ".md"), "");
}

struct JoinedCase {
    std::vector<std::string> items;
    std::string separator;
    std::string expected;
};

// The rows have no name, so the expected text in quotes identifies them; the quotes keep an empty
// result visible.
void PrintTo(const JoinedCase& row, std::ostream* os) {
    *os << '"' << row.expected << '"';
}

class JoinedTest : public ::testing::TestWithParam<JoinedCase> {};

TEST_P(JoinedTest, PutsTheSeparatorOnlyBetweenItems) {
    EXPECT_EQ(joined(GetParam().items, GetParam().separator), GetParam().expected);
}

// Empty items still count as items: two of them with "\n" between give a single "\n", while an
// empty list gives no separator at all.
INSTANTIATE_TEST_SUITE_P(Lists, JoinedTest,
                         ::testing::Values(JoinedCase{{}, ", ", ""}, JoinedCase{{"a"}, ", ", "a"},
                                           JoinedCase{{"a", "b", "c"}, ", ", "a, b, c"},
                                           JoinedCase{{"", ""}, "\n", "\n"},
                                           JoinedCase{{"x", "y"}, "", "xy"}));

struct LowerCase {
    char input;
    char expected;
};

// Printed as a number because some rows hold a NUL or a lone non-ASCII byte. The cast through
// unsigned char shows '\xC3' as 195 where a signed char would give -61.
void PrintTo(const LowerCase& row, std::ostream* os) {
    *os << "byte " << static_cast<int>(static_cast<unsigned char>(row.input));
}

class AsciiLowerTest : public ::testing::TestWithParam<LowerCase> {};

TEST_P(AsciiLowerTest, LowersOnlyAsciiCapitals) {
    EXPECT_EQ(asciiLower(GetParam().input), GetParam().expected);
}

// The neighbours of each letter range, and bytes that would change under a Latin-1 locale.
INSTANTIATE_TEST_SUITE_P(Bytes, AsciiLowerTest,
                         ::testing::Values(LowerCase{'A', 'a'}, LowerCase{'Z', 'z'},
                                           LowerCase{'M', 'm'}, LowerCase{'@', '@'},
                                           LowerCase{'[', '['}, LowerCase{'a', 'a'},
                                           LowerCase{'z', 'z'}, LowerCase{'`', '`'},
                                           LowerCase{'{', '{'}, LowerCase{'0', '0'},
                                           LowerCase{'\xC3', '\xC3'}, LowerCase{'\xC9', '\xC9'},
                                           LowerCase{'\0', '\0'}));

} // namespace
} // namespace velmora
