// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "excerpt.h"

namespace velmora {
namespace {

struct ExcerptCase {
    std::string html;
    std::string excerpt;
};

// The long inputs would fill a screen; their size and opening say which row failed.
void PrintTo(const ExcerptCase& row, std::ostream* os) {
    *os << row.html.size() << " bytes: \"" << row.html.substr(0, 24) << '"';
}

const std::string letters250 = std::string(250, 'x');
const std::string letters200 = std::string(200, 'y');
const std::string grin = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units

class ExcerptOfTest : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(ExcerptOfTest, StripsCollapsesTrimsAndCuts) {
    EXPECT_EQ(excerptOf(GetParam().html), GetParam().excerpt);
}

INSTANTIATE_TEST_SUITE_P(
    Html, ExcerptOfTest,
    ::testing::Values(
        ExcerptCase{"<p>one  two<br />\n</p>\n<p>three</p>\n", "one two three"},
        ExcerptCase{"", ""}, ExcerptCase{"<hr>\n", ""},
        ExcerptCase{"<p>a &lt; b &amp; c</p>\n", "a &lt; b &amp; c"},
        ExcerptCase{"<p>1 < 2</p>", "1"}, // "<" with a later ">" removes all up to it
        ExcerptCase{"<p>1 < 2 and more</p", "1 < 2 and more</p"}, // no ">" after: text
        ExcerptCase{"<div\nclass=\"x\">in</div>", "in"},
        // ECMAScript \s: tab, vertical tab, form feed, no-break space, ideographic space,
        // line separator and byte-order mark all collapse to one space.
        ExcerptCase{"a\t\v\f\xC2\xA0\xE3\x80\x80\xE2\x80\xA8\xEF\xBB\xBF"
                    "b",
                    "a b"},
        // U+0085 is not \s, so it survives inside but is trimmed at the ends.
        ExcerptCase{"\xC2\x85 a\xC2\x85"
                    "b \xC2\x85",
                    "a\xC2\x85"
                    "b"},
        ExcerptCase{"\xEF\xBB\xBF a \xEF\xBB\xBF", "a"},
        ExcerptCase{" \xC2\x85 a \xC2\x85 b \xC2\x85 ", "a \xC2\x85 b"},
        ExcerptCase{letters200 + " \xC2\x85 \n", letters200},
        ExcerptCase{letters200 + " x", letters200 + "..."},
        ExcerptCase{"<p>" + std::string(199, 'y') + "</p>\n<p>z</p>",
                    std::string(199, 'y') + " ..."},
        ExcerptCase{"<p>" + letters250 + "</p>", std::string(200, 'x') + "..."},
        ExcerptCase{"<p>" + letters200 + "</p>", letters200},
        ExcerptCase{"<p>  " + letters200 + "  </p>\n", letters200},
        ExcerptCase{std::string(199, 'z') + grin + "tail",
                    std::string(199, 'z') + "\xEF\xBF\xBD..."},
        ExcerptCase{std::string(198, 'z') + grin + "tail", std::string(198, 'z') + grin + "..."},
        ExcerptCase{std::string(198, 'z') + grin, std::string(198, 'z') + grin},
        ExcerptCase{std::string(197, 'z') + "&amp;", std::string(197, 'z') + "&am..."},
        // Multi-byte characters count once each (as UTF-16 units), not per byte.
        ExcerptCase{[] {
                        std::string s;
                        for (int i = 0; i < 201; ++i)
                            s += "\xC3\xA9";
                        return s;
                    }(),
                    [] {
                        std::string s;
                        for (int i = 0; i < 200; ++i)
                            s += "\xC3\xA9";
                        return s + "...";
                    }()}));

} // namespace
} // namespace velmora
