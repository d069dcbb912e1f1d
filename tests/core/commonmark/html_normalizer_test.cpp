// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "commonmark_examples.h"
#include "html_normalizer.h"

namespace velmora::testing {
namespace {

// One row of the table: the input and the exact bytes normalizeHtml must return for it. Rows are
// built in this field order, so a new field belongs at the end unless each row is changed with it.
struct NormalizeCase {
    // Becomes the last part of the generated test's name, so it must be unique among the rows and
    // hold only letters and digits, without spaces or dashes.
    std::string name;
    std::string html;
    std::string normalized;
};

// Needs no fixture state, because each row is a single call with one expected result.
class NormalizeHtmlTest : public ::testing::TestWithParam<NormalizeCase> {};

// The comparison is byte for byte, so whitespace that survives counts: "<i>a  b</i> " must keep
// its final space, while "<p>a  b</p> " must lose it.
TEST_P(NormalizeHtmlTest, NormalizesAsTheSuitesRunner) {
    EXPECT_EQ(normalizeHtml(GetParam().html), GetParam().normalized);
}

// The first rows are the examples of the suite's normaliser itself.
INSTANTIATE_TEST_SUITE_P(
    Rows, NormalizeHtmlTest,
    ::testing::Values(
        NormalizeCase{"CollapsesSpaces", "<p>a  \t b</p>", "<p>a b</p>"},
        NormalizeCase{"CollapsesLineFeeds", "<p>a  \t\nb</p>", "<p>a b</p>"},
        NormalizeCase{"DropsSpaceBeforeABlock", " <p>a  b</p>", "<p>a b</p>"},
        NormalizeCase{"DropsSpaceAfterABlock", "<p>a  b</p> ", "<p>a b</p>"},
        NormalizeCase{"DropsSpaceInsideABlock", "\n\t<p>\n\t\ta  b\t\t</p>\n\t", "<p>a b</p>"},
        NormalizeCase{"KeepsSpaceAfterInline", "<i>a  b</i> ", "<i>a b</i> "},
        NormalizeCase{"SelfClosingTag", "<br />", "<br>"},
        NormalizeCase{"SortsAndLowersAttributes", "<a title=\"bar\" HREF=\"foo\">x</a>",
                      "<a href=\"foo\" title=\"bar\">x</a>"},
        NormalizeCase{"References", "&forall;&amp;&gt;&lt;&quot;",
                      "\xE2\x88\x80&amp;&gt;&lt;&quot;"},
        NormalizeCase{"NumericReferences", "<p>&#65;&#x42;&#X43;</p>", "<p>AB&X43;</p>"},
        NormalizeCase{"PreKeepsSpaces", "<pre><code>a  \n b\n</code></pre>",
                      "<pre><code>a  \n b\n</code></pre>"},
        NormalizeCase{"LineFeedAfterBreak", "a<br />\nb", "a<br>b"},
        NormalizeCase{"Comment", "<p>a <!-- x\n y --> b</p>", "<p>a <!-- x\n y --> b</p>"},
        NormalizeCase{"ScriptIsText", "<script>\nif (a<b) x = \"&amp;\";\n</script>",
                      "<script>if (a<b) x = \"&amp;\";</script>"},
        NormalizeCase{"Declaration", "<!DOCTYPE html>", "<!DOCTYPE html>"},
        NormalizeCase{"Instruction", "<?php echo 1; ?>", "<?php echo 1; ?>"},
        NormalizeCase{"OneLineCdataPassesAsItIs", "<![CDATA[a  <b>]]>", "<![CDATA[a  <b>]]>"},
        NormalizeCase{"CdataOverLinesPassesAsItIs", "<![CDATA[\na  b\n]]>\n<p>c</p>",
                      "<![CDATA[\na  b\n]]><p>c</p>"},
        NormalizeCase{"AttributeValuesUnescapedAndEscaped",
                      "<a href='x&amp;y' title=\"&#39;q&#39;\" hidden>",
                      "<a hidden href=\"x&amp;y\" title=\"&#x27;q&#x27;\">"},
        // An unclosed quote: Python's expression falls back to an empty value before the quote,
        // and the quote starts the name of another attribute.
        NormalizeCase{"UnclosedQuote", "<a b= 'c>", "<a 'c b=\"\">"},
        NormalizeCase{"LoneAngleBracketDropped", "a < b", "a  b"},
        NormalizeCase{"EscapedText", "<p>a &lt; b</p>", "<p>a &lt; b</p>"},
        NormalizeCase{"NoBreakSpaceIsWhitespace",
                      "<p>a\xC2\xA0\xC2\xA0"
                      "b</p>",
                      "<p>a b</p>"}),
    [](const auto& info) { return info.param.name; });

TEST(CommonMarkExamples, ReadsExamplesAsTheSuitesRunner) {
    // The arrow, U+2192 in UTF-8, stands for a tab in the examples. Its literal ends before "foo"
    // because a hex escape takes every hex digit that follows, and the "f" would otherwise be read
    // as part of \x92.
    const std::string text = "# Tabs\n\nProse.\n\n"
                             "```````````````````````````````` example\n"
                             "\xE2\x86\x92"
                             "foo\n.\n<pre><code>foo\n</code></pre>\n"
                             "````````````````````````````````\n\n"
                             "## Other section\n\n"
                             "```````````````````````````````` example\n"
                             ".\n"
                             "````````````````````````````````\n";
    const std::vector<CommonMarkExample> examples = examplesOf(text);
    // Fatal on purpose: the checks below index both elements and must not run on a shorter vector.
    // The headings and the prose between the fences yield no examples.
    ASSERT_EQ(examples.size(), 2u);
    EXPECT_EQ(examples[0].number, 1);
    EXPECT_EQ(examples[0].section, "Tabs");
    // The arrow has become a real tab, and the line feed before the "." separator belongs to the
    // Markdown.
    EXPECT_EQ(examples[0].markdown, "\tfoo\n");
    EXPECT_EQ(examples[0].html, "<pre><code>foo\n</code></pre>\n");
    // Numbering starts at 1 and runs on through the new section instead of starting again.
    EXPECT_EQ(examples[1].number, 2);
    // The section is the nearest heading above, without its marks, whether written with "#" or
    // "##".
    EXPECT_EQ(examples[1].section, "Other section");
    // With the "." directly after the opening fence and the closing fence directly after the ".",
    // both halves are empty, without a stray line feed, and the example still counts.
    EXPECT_EQ(examples[1].markdown, "");
    EXPECT_EQ(examples[1].html, "");
}

} // namespace
} // namespace velmora::testing
