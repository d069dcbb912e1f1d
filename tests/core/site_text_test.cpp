// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <utf8.h>

#include "site_text.h"

namespace velmora {
namespace {

const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD

std::string entryWith(const std::string& heading, const std::string& paragraph,
                      const std::string& slug) {
    return "    <h2>" + heading + "</h2>\n    <p>" + paragraph + "</p>\n    <a href=\"/pages/" +
           slug + "\">Read more</a>\n    <br>\n    <br>\n    <hr>\n    ";
}

struct EntryCase {
    std::string name;
    std::string file;
    std::string excerpt;
    std::string heading;   // as written into the entry
    std::string paragraph; // as written into the entry
    std::string slug;
};

std::ostream& operator<<(std::ostream& out, const EntryCase& c) {
    return out << c.name;
}

class IndexEntryForTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(IndexEntryForTest, WritesHeadingExcerptAndLink) {
    const EntryCase& c = GetParam();
    const std::string entry = indexEntryFor(c.file, c.excerpt);
    EXPECT_EQ(entry, entryWith(c.heading, c.paragraph, c.slug));
    EXPECT_TRUE(utf8::is_valid(entry.begin(), entry.end()));
}

TEST(EscapeHtml, EscapesTheThreeTextSpecials) {
    EXPECT_EQ(escapeHtml("a<b & c>d \"q\""), "a&lt;b &amp; c&gt;d \"q\"");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, IndexEntryForTest,
    ::testing::Values(
        EntryCase{"PlainNote", "/n/My Day.md", "Day Went out", "My Day", "Day Went out",
                  "my-day.html"},
        // Character references the converter wrote, and a lone ">", stay as they are.
        EntryCase{"ReferencesStay", "/n/a.md", "a &lt; b &amp; c &gt; d > e", "a",
                  "a &lt; b &amp; c &gt; d > e", "a.html"},
        EntryCase{"CutInsideAReference", "/n/a.md", "x &am...", "a", "x &am...", "a.html"},
        // A "<" that no ">" followed in the page is kept by the excerpt; written as it is, it
        // would hide every later entry inside a comment or a tag.
        EntryCase{"UnterminatedComment", "/n/draft.md", "<!-- this is a draft", "draft",
                  "&lt;!-- this is a draft", "draft.html"},
        EntryCase{"UnterminatedScript", "/n/code.md", "<script let x = 1;", "code",
                  "&lt;script let x = 1;", "code.html"},
        EntryCase{"SeveralOpenBrackets", "/n/a.md", "1 < 2 and more</p", "a",
                  "1 &lt; 2 and more&lt;/p", "a.html"},
        EntryCase{"EmptyExcerpt", "/n/empty.md", "", "empty", "", "empty.html"},
        // Names are bytes on Linux: those that are not UTF-8 show as U+FFFD, as a browser
        // would show them; the slug keeps its ASCII letters as before.
        EntryCase{"Latin1Name", "/n/caf\xe9.md", "x", "caf" + replacement, "x", "caf.html"},
        EntryCase{"Utf8NameUnchanged", "/n/Caf\xC3\xA9 \xE6\x97\xA5.md", "x",
                  "Caf\xC3\xA9 \xE6\x97\xA5", "x", "caf-.html"},
        EntryCase{"TruncatedSequenceBeforeTheEnd", "/n/a\xC3.md", "x", "a" + replacement, "x",
                  "a.html"},
        EntryCase{"StrayBytes",
                  "/n/\xFF"
                  "b\xFE.md",
                  "x", replacement + "b" + replacement, "x", "b.html"},
        EntryCase{"EscapedAndReplaced", "/n/a<b\xe9.md", "x", "a&lt;b" + replacement, "x",
                  "ab.html"},
        EntryCase{"InvalidFolderDoesNotCount", "/n\xe9/a.md", "x", "a", "x", "a.html"}),
    [](const auto& info) { return info.param.name; });

struct TitleCase {
    std::string name;
    std::string title;
    std::string written;
};

std::ostream& operator<<(std::ostream& out, const TitleCase& c) {
    return out << c.name;
}

class IndexPageTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(IndexPageTitleTest, TitleAndHeadingAreValidUtf8) {
    const TitleCase& c = GetParam();
    const std::string page = IndexPage(c.title, {"ENTRIES"}).text();
    EXPECT_NE(page.find("<title>" + c.written + "</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<h1>" + c.written + "</h1>\n      ENTRIES\n"), std::string::npos) << page;
    EXPECT_TRUE(utf8::is_valid(page.begin(), page.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Titles, IndexPageTitleTest,
    ::testing::Values(TitleCase{"Ascii", "Notes", "Notes"},
                      TitleCase{"Utf8Unchanged", "Caf\xC3\xA9", "Caf\xC3\xA9"},
                      TitleCase{"Latin1", "Not\xe9s", "Not" + replacement + "s"},
                      TitleCase{"Escaped", "R&D \xff", "R&amp;D " + replacement}),
    [](const auto& info) { return info.param.name; });

// The live site replaces an entry where entryOffsets says it stands: each must point at its own
// entry in text(), however many there are.
class IndexPageOffsetsTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(IndexPageOffsetsTest, EachOffsetIsWhereItsEntryStands) {
    const std::vector<std::string>& entries = GetParam();
    const IndexPage page("Notes", {entries.begin(), entries.end()});
    const std::string text = page.text();
    const std::vector<std::size_t> offsets = page.entryOffsets();
    ASSERT_EQ(offsets.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(text.substr(offsets[i], entries[i].size()), entries[i]) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, IndexPageOffsetsTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"<h2>only</h2>"},
                                           std::vector<std::string>{"one", "two\n", "\n", "x"}));

} // namespace
} // namespace velmora
