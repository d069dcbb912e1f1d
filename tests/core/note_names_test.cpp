// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdexcept>

#include "note_names.h"

namespace velmora {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class SlugForTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SlugForTest, FollowsTheNamingRule) {
    EXPECT_EQ(slugFor(GetParam().input), GetParam().expected);
    // The same over the slug of a longer name, as a pass over every note's name writes it.
    std::string reused = "an-earlier-and-much-longer-note-name.html";
    writeSlugFor(GetParam().input, reused);
    EXPECT_EQ(reused, GetParam().expected);
}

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

INSTANTIATE_TEST_SUITE_P(Paths, FolderWithoutNameTest,
                         ::testing::Values("/", "//", "/.", "/..", "/a/..", "", ".", "a/../.."));

struct NameCase {
    std::string name;
    bool isNote;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class IsNoteNameTest : public ::testing::TestWithParam<NameCase> {};

// The listing, the watchers and a dropped file all ask this: a name one of them took
// differently would be a note the site has and the preview never updates, or the reverse.
TEST_P(IsNoteNameTest, EndsInMdCaseSensitively) {
    EXPECT_EQ(isNoteName(GetParam().name), GetParam().isNote);
}

INSTANTIATE_TEST_SUITE_P(Names, IsNoteNameTest,
                         ::testing::Values(NameCase{"a.md", true}, NameCase{".md", true},
                                           NameCase{"a.md.md", true}, NameCase{"My Day.md", true},
                                           NameCase{"a.MD", false}, NameCase{"a.Md", false},
                                           NameCase{"a.md.txt", false}, NameCase{"a.mdx", false},
                                           NameCase{"amd", false}, NameCase{"md", false},
                                           NameCase{"a.md~", false}, NameCase{"", false}));

} // namespace
} // namespace velmora
