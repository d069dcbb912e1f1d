// SPDX-License-Identifier: MIT
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

#include "text_edit.h"

namespace velmora {
namespace {

// How an edit of the path field is told to a screen reader: where, what went, what came.
struct Edit {
    const char* name;
    const char16_t* before;
    const char16_t* after;
    qsizetype position;
    const char16_t* removed;
    const char16_t* inserted;
};

void PrintTo(const Edit& edit, std::ostream* out) {
    *out << edit.name;
}

class TextEditTest : public ::testing::TestWithParam<Edit> {};

TEST_P(TextEditTest, TellsWhatWentAndWhatCame) {
    const Edit& edit = GetParam();
    const TextEdit told = textEdit(QString::fromUtf16(edit.before), QString::fromUtf16(edit.after));
    EXPECT_EQ(told.position, edit.position);
    EXPECT_EQ(told.removed, QString::fromUtf16(edit.removed));
    EXPECT_EQ(told.inserted, QString::fromUtf16(edit.inserted));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, TextEditTest,
    ::testing::Values(
        Edit{"FirstLetter", u"", u"/", 0, u"", u"/"},
        Edit{"LetterTypedAtTheEnd", u"/home/an", u"/home/ann", 8, u"", u"n"},
        // "aa" to "aaa": the new letter is the last, where the cursor stood.
        Edit{"RepeatedLetter", u"/aa", u"/aaa", 3, u"", u"a"},
        Edit{"LetterTypedInside", u"/hme", u"/home", 2, u"", u"o"},
        Edit{"Backspace", u"/home/ann", u"/home/an", 8, u"n", u""},
        Edit{"LastLetterDeleted", u"a", u"", 0, u"a", u""},
        Edit{"DeleteInside", u"/hoome", u"/home", 3, u"o", u""},
        Edit{"SelectionTypedOver", u"/home/ann/Notes", u"/home/bob/Notes", 6, u"ann", u"bob"},
        Edit{"WholePathReplaced", u"/home/ann", u"/srv/notes", 1, u"home/ann", u"srv/notes"},
        Edit{"Unchanged", u"/home", u"/home", 5, u"", u""},
        // Two emoji sharing their first UTF-16 unit: the whole character is replaced.
        Edit{"CharacterOutsideThePlane", u"a\U0001F600", u"a\U0001F603", 1, u"\U0001F600",
             u"\U0001F603"},
        // Two emoji sharing their last UTF-16 unit.
        Edit{"SharedLowSurrogate", u"\U0001F600b", u"\U0001E600b", 0, u"\U0001F600",
             u"\U0001E600"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
