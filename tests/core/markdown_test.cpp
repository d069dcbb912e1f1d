// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "markdown.h"

namespace velmora {
namespace {

struct RenderCase {
    std::string name;
    std::string markdown;
    std::string html;
};

class RenderMarkdownTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderMarkdownTest, RendersCommonMark) {
    EXPECT_EQ(renderMarkdown(GetParam().markdown), GetParam().html);
}

// A page is rendered into after its head: what is there stays, line feeds included, and only
// the appended HTML is trimmed and mended.
TEST_P(RenderMarkdownTest, AppendsTheSameHtmlAfterWhatIsThere) {
    std::string page = "<body>\n\n";
    appendMarkdown(page, GetParam().markdown);
    EXPECT_EQ(page, "<body>\n\n" + GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RenderMarkdownTest,
    ::testing::Values(
        RenderCase{"Empty", "", "\n"}, RenderCase{"BlankLines", "\n\n\n", "\n"},
        RenderCase{"Paragraph", "Hello *world*", "<p>Hello <em>world</em></p>\n"},
        RenderCase{"BlocksOnTheirOwnLines", "# Title\n\none\n\n- a\n- b\n",
                   "<h1>Title</h1>\n<p>one</p>\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
        RenderCase{"RawHtmlPassesThrough", "<script>alert(1)</script>\n\nx <b>y</b>",
                   "<script>alert(1)</script>\n<p>x <b>y</b></p>\n"},
        RenderCase{"TextIsEscaped", "a < b & c", "<p>a &lt; b &amp; c</p>\n"},
        // Five times the text: more than the room made for it at first.
        RenderCase{"OutgrowsItsFirstRoom", std::string(300, '&'),
                   "<p>" +
                       [] {
                           std::string escaped;
                           for (int i = 0; i < 300; ++i)
                               escaped += "&amp;";
                           return escaped;
                       }() +
                       "</p>\n"},
        RenderCase{"FencedCode", "```cpp\nint x = 1 < 2;\n```\n",
                   "<pre><code class=\"language-cpp\">int x = 1 &lt; 2;\n</code></pre>\n"},
        RenderCase{"NoTables", "| a | b |\n|---|---|\n| 1 | 2 |",
                   "<p>| a | b |\n|---|---|\n| 1 | 2 |</p>\n"},
        RenderCase{"NoStrikethrough", "~~gone~~", "<p>~~gone~~</p>\n"},
        RenderCase{"NoBareUrlLinks", "see www.example.org", "<p>see www.example.org</p>\n"},
        RenderCase{"NoTaskLists", "- [x] done", "<ul>\n<li>[x] done</li>\n</ul>\n"},
        RenderCase{"HardBreak", "one  \ntwo", "<p>one<br>\ntwo</p>\n"},
        // A leading byte-order mark is dropped, once; anywhere else it is text.
        RenderCase{"ByteOrderMarkBeforeAHeading", "\xEF\xBB\xBF# Title\n", "<h1>Title</h1>\n"},
        RenderCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", "\n"},
        RenderCase{"SecondByteOrderMarkStays", "\xEF\xBB\xBF\xEF\xBB\xBF# Title",
                   "<p>\xEF\xBB\xBF# Title</p>\n"},
        RenderCase{"ByteOrderMarkInsideStays", "a\n\n\xEF\xBB\xBF# b",
                   "<p>a</p>\n<p>\xEF\xBB\xBF# b</p>\n"},
        // References to code points UTF-8 cannot hold become U+FFFD (md4c wrote surrogates'
        // three bytes as they were: found by the markdown fuzz target).
        RenderCase{"SurrogateReferences", "&#xD800; &#xDFFF; &#55296;",
                   "<p>\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD</p>\n"},
        RenderCase{"NulAndOutOfRangeReferences", "&#0; &#x110000;",
                   "<p>\xEF\xBF\xBD \xEF\xBF\xBD</p>\n"},
        // md4c reads the byte after a number at the very end, so a "." or ")" in memory behind
        // the text made it a list item (found by the markdown fuzz target with ">>>>>>>>>6").
        RenderCase{"NumberAtTheVeryEnd", "6", "<p>6</p>\n"},
        RenderCase{"QuotedNumberAtTheVeryEnd", ">>>6",
                   "<blockquote>\n<blockquote>\n<blockquote>\n<p>6</p>\n</blockquote>\n"
                   "</blockquote>\n</blockquote>\n"},
        RenderCase{"NoncharacterReferenceStays", "&#xFFFE;", "<p>\xEF\xBF\xBE</p>\n"}),
    [](const auto& info) { return info.param.name; });

TEST(RenderMarkdown, LinkDefinitionsDoNotLeakBetweenCalls) {
    EXPECT_EQ(renderMarkdown("[x]: /target\n\n[x]"), "<p><a href=\"/target\">x</a></p>\n");
    EXPECT_EQ(renderMarkdown("[x]"), "<p>[x]</p>\n");
}

} // namespace
} // namespace velmora
