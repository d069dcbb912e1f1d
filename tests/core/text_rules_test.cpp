/*
 * Pins the rules that turn note paths and HTML into slugs, folder names and excerpts, and the
 * check for invalid UTF-8, by comparing results with exact bytes. The slug, folder-name and
 * excerpt tables share one row type of input and expected text, and each feeds a test body that
 * makes a single call. Paths that yield no folder name have their own table, because there the
 * outcome is an exception. The UTF-8 table carries no expected offsets: its test works them out
 * with utf8cpp while it runs.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utf8.h>

#include "text_rules.h"

namespace velmora {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

// Shows the input only; a failed comparison already prints the expected text.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class SlugForTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SlugForTest, FollowsTheNamingRule) {
    EXPECT_EQ(slugFor(GetParam().input), GetParam().expected);
}

// Only the last path segment counts, so the ".md" in "/dir.md/plain.md" plays no part. Capitals
// are lowered, a space becomes a hyphen, and other punctuation is dropped: "Q&A 2024.md" gives
// "qa-2024.html". Different names may share a slug, as "My Notes.md" and "my-notes.md" do, and a
// name with no ASCII letter or digit leaves just ".html".
INSTANTIATE_TEST_SUITE_P(Names, SlugForTest,
                         ::testing::Values(TextCase{"/notes/Hello World.md", "hello-world.html"},
                                           TextCase{"/notes/Café notes!.md", "caf-notes.html"},
                                           TextCase{"/notes/Q&A 2024.md", "qa-2024.html"},
                                           TextCase{"/notes/Notes 1.2.md", "notes-12.html"},
                                           TextCase{"/notes/a.md.md", "a.html"},
                                           TextCase{"/notes/日本.md", ".html"},
                                           TextCase{"/notes/.md", ".html"},
                                           TextCase{"/notes/My Notes.md", "my-notes.html"},
                                           TextCase{"/notes/my-notes.md", "my-notes.html"},
                                           // The removal is one pass: ".m" + ".md" + "d" leaves
                                           // ".md", which stays and then loses its full stop.
                                           TextCase{"/notes/x.m.mdd.md", "xmd.html"},
                                           TextCase{"/notes/Hello, World!.md", "hello-world.html"},
                                           TextCase{"/dir.md/plain.md", "plain.html"},
                                           TextCase{"relative name.md", "relative-name.html"},
                                           // A Latin-1 byte in a Linux name is dropped like
                                           // any character outside ASCII.
                                           TextCase{"/notes/Caf\xe9 notes.md", "caf-notes.html"}));

class FolderNameOfTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FolderNameOfTest, ResolvesDotSegments) {
    EXPECT_EQ(folderNameOf(GetParam().input), GetParam().expected);
}

// A ".." cancels the segment before it, so "/Users/ann/Notes/.." names "ann"; with nothing left to
// cancel it is ignored, as in "../../Notes". Empty segments and "." are skipped. "%2e%2e" is not
// decoded and "..." is an ordinary name.
INSTANTIATE_TEST_SUITE_P(
    Paths, FolderNameOfTest,
    ::testing::Values(
        TextCase{"/Users/ann/Notes", "Notes"}, TextCase{"/Users/ann/Notes/", "Notes"},
        TextCase{"/Users/ann/Notes/.", "Notes"}, TextCase{"/Users/ann/Notes/..", "ann"},
        TextCase{"/Users/ann/Notes//..", "ann"}, TextCase{"//Users///ann//Notes//", "Notes"},
        TextCase{"/Users/ann/./Notes/../Work/", "Work"},
        TextCase{"/Users/ann/Notes site", "Notes site"}, TextCase{"/a/%2e%2e", "%2e%2e"},
        TextCase{"Notes", "Notes"}, TextCase{"../../Notes", "Notes"},
        TextCase{"/../Notes", "Notes"}, TextCase{"/Users/...", "..."}));

class FolderWithoutNameTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FolderWithoutNameTest, Throws) {
    EXPECT_THROW(folderNameOf(GetParam()), std::invalid_argument);
}

// In each row no segment survives: in "/a/.." the ".." cancels "a", and in "a/../.." the second
// ".." finds nothing more to cancel.
INSTANTIATE_TEST_SUITE_P(Paths, FolderWithoutNameTest,
                         ::testing::Values("/", "//", "/.", "/..", "/a/..", "", ".", "a/../.."));

TEST(RemoveAll, IsOneLeftToRightPass) {
    EXPECT_EQ(removeAll("a.m.mdd", ".md"), "a.md");
    EXPECT_EQ(removeAll("My site plans site", " site"), "My plans");
    EXPECT_EQ(removeAll("notes.md.md", ".md"), "notes");
    EXPECT_EQ(removeAll("", ".md"), "");
}

TEST(EscapeHtml, EscapesTheThreeTextSpecials) {
    // Quotes stay as they are, so the result suits element text and not a quoted attribute value.
    // The "&" of a reference just written is not escaped again: "<" gives "&lt;", not "&amp;lt;".
    EXPECT_EQ(escapeHtml("a<b & c>d \"q\""), "a&lt;b &amp; c&gt;d \"q\"");
}

// The excerpt limit is 200 UTF-16 units: this text is over it, and letters200 is exactly on it and
// must come back without "...".
const std::string letters250 = std::string(250, 'x');
const std::string letters200 = std::string(200, 'y');
// Tests the cut inside a surrogate pair. After 199 letters only its first unit fits, and that half
// comes out as U+FFFD; after 198 letters both units fit and it stays whole.
const std::string grin = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units

class ExcerptOfTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ExcerptOfTest, StripsCollapsesTrimsAndCuts) {
    EXPECT_EQ(excerptOf(GetParam().input), GetParam().expected);
}

// Trimming comes before the length is measured, so 200 letters with spaces around them are not
// cut. The cut itself is not trimmed: 199 letters, a space and "z" make 201 units, and the space
// stays before "...". References are not decoded, so "&amp;" counts as five units and can be
// split. Some literals are broken before "b" because a hex escape would otherwise take that letter
// as another digit.
INSTANTIATE_TEST_SUITE_P(
    Html, ExcerptOfTest,
    ::testing::Values(
        TextCase{"<p>one  two<br />\n</p>\n<p>three</p>\n", "one two three"}, TextCase{"", ""},
        TextCase{"<hr>\n", ""}, TextCase{"<p>a &lt; b &amp; c</p>\n", "a &lt; b &amp; c"},
        TextCase{"<p>1 < 2</p>", "1"}, // "<" with a later ">" removes all up to it
        TextCase{"<p>1 < 2 and more</p", "1 < 2 and more</p"}, // no ">" after: text
        TextCase{"<div\nclass=\"x\">in</div>", "in"},
        // ECMAScript \s: tab, vertical tab, form feed, no-break space, ideographic space,
        // line separator and byte-order mark all collapse to one space.
        TextCase{"a\t\v\f\xC2\xA0\xE3\x80\x80\xE2\x80\xA8\xEF\xBB\xBF"
                 "b",
                 "a b"},
        // U+0085 is not \s, so it survives inside but is trimmed at the ends.
        TextCase{"\xC2\x85 a\xC2\x85"
                 "b \xC2\x85",
                 "a\xC2\x85"
                 "b"},
        TextCase{"\xEF\xBB\xBF a \xEF\xBB\xBF", "a"},
        TextCase{" \xC2\x85 a \xC2\x85 b \xC2\x85 ", "a \xC2\x85 b"},
        TextCase{letters200 + " \xC2\x85 \n", letters200},
        TextCase{letters200 + " x", letters200 + "..."},
        TextCase{"<p>" + std::string(199, 'y') + "</p>\n<p>z</p>", std::string(199, 'y') + " ..."},
        TextCase{"<p>" + letters250 + "</p>", std::string(200, 'x') + "..."},
        TextCase{"<p>" + letters200 + "</p>", letters200},
        TextCase{"<p>  " + letters200 + "  </p>\n", letters200},
        TextCase{std::string(199, 'z') + grin + "tail", std::string(199, 'z') + "\xEF\xBF\xBD..."},
        TextCase{std::string(198, 'z') + grin + "tail", std::string(198, 'z') + grin + "..."},
        TextCase{std::string(198, 'z') + grin, std::string(198, 'z') + grin},
        TextCase{std::string(197, 'z') + "&amp;", std::string(197, 'z') + "&am..."},
        // Multi-byte characters count once each (as UTF-16 units), not per byte.
        TextCase{[] {
                     std::string s;
                     // 201 characters are one past the limit, though they take 402 bytes; a count
                     // in bytes would cut after 100 of them.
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

namespace velmora {
namespace {

// The fast check must find the very byte the plain byte-by-byte check of utf8cpp finds, with
// the faulty sequence anywhere relative to the eight-byte ASCII steps.
struct Utf8Case {
    std::string name;
    std::string tail; // after an ASCII run of 0 to 17 bytes
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class FirstInvalidUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(FirstInvalidUtf8Test, AgreesWithTheByteByByteCheckAtEveryAlignment) {
    // Runs of 0 to 17 put the tail at each position within an eight-byte step at least twice, with
    // none, one or two full ASCII steps before it.
    for (std::size_t run = 0; run < 18; ++run) {
        // The ASCII text after the tail means a truncated sequence is broken by a letter, not by
        // the end of the string, and gives the check more ASCII to pass over once a valid tail is
        // behind it.
        const std::string text = std::string(run, 'a') + GetParam().tail + "tail text, ascii";
        const auto bad = utf8::find_invalid(text.begin(), text.end());
        // utf8cpp returns the end iterator for valid text, which stands for npos here. Otherwise
        // the offset is that of the start of the faulty sequence: "\x80" after three letters gives
        // 3.
        const std::size_t expected = bad == text.end()
                                         ? std::string_view::npos
                                         : static_cast<std::size_t>(bad - text.begin());
        EXPECT_EQ(firstInvalidUtf8(text), expected) << "after " << run << " ASCII bytes";
    }
}

// The fault need not open the tail: in ContinuationAfterValid it lies two bytes in, after the "é",
// and in LateFault 40 bytes in, where "\xC3" is followed by "(" instead of a continuation byte.
INSTANTIATE_TEST_SUITE_P(
    Bytes, FirstInvalidUtf8Test,
    ::testing::Values(Utf8Case{"Ascii", ""}, Utf8Case{"TwoAndFourBytes", "Zürich 😀 ok"},
                      Utf8Case{"LoneContinuation", "\x80"},
                      Utf8Case{"ContinuationAfterValid", "é\xBF"},
                      Utf8Case{"TruncatedThreeBytes", "\xE2\x82"}, Utf8Case{"Overlong", "\xC0\xAF"},
                      Utf8Case{"Surrogate", "\xED\xA0\x80"},
                      Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80"}, Utf8Case{"ByteFF", "\xFF"},
                      Utf8Case{"LateFault", std::string(40, 'z') + "\xC3\x28"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace velmora
