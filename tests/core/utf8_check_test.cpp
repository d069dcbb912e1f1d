// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <utf8.h>

#include "utf8_check.h"

namespace velmora {
namespace {

// The fast check must find the very byte the plain byte-by-byte check of utf8cpp finds, with
// the faulty sequence anywhere relative to the validator's steps.
struct Utf8Case {
    std::string name;
    std::string tail; // after an ASCII run of 0 to 17 bytes
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class FirstInvalidUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(FirstInvalidUtf8Test, AgreesWithTheByteByByteCheckAtEveryAlignment) {
    for (std::size_t run = 0; run < 18; ++run) {
        const std::string text = std::string(run, 'a') + GetParam().tail + "tail text, ascii";
        const auto bad = utf8::find_invalid(text.begin(), text.end());
        const std::size_t expected = bad == text.end()
                                         ? std::string_view::npos
                                         : static_cast<std::size_t>(bad - text.begin());
        EXPECT_EQ(firstInvalidUtf8(text), expected) << "after " << run << " ASCII bytes";
    }
}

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
