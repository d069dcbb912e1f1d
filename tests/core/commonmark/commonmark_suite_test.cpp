// SPDX-License-Identifier: MIT
// CommonMark's examples through renderMarkdown, compared as the suite's own runner compares
// them: both sides normalised. Every example passes but those listed below, each for a reason
// of the pages rather than of the converter; a listed example that starts to pass fails the
// test too, so the list stays true.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "commonmark_examples.h"
#include "html_normalizer.h"
#include "markdown.h"

namespace velmora::testing {
namespace {

// The examples of CommonMark 0.30, the version cmark 0.30 follows.
constexpr std::size_t exampleCount = 652;

const std::map<int, std::string_view> listedExamples{
    {207, "a lone link reference definition has no HTML, and renderMarkdown ends every body with "
          "a line feed of its own"},
};

std::string examplesText() {
    std::ifstream file(VELMORA_COMMONMARK_EXAMPLES, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(CommonMarkSuite, EveryExamplePassesButTheListed) {
    const std::string text = examplesText();
    ASSERT_FALSE(text.empty()) << "cannot read " << VELMORA_COMMONMARK_EXAMPLES
                               << " (npm ci installs it)";
    const std::vector<CommonMarkExample> examples = examplesOf(text);
    ASSERT_EQ(examples.size(), exampleCount);
    std::size_t passed = 0;
    for (const CommonMarkExample& example : examples) {
        const std::string expected = normalizeHtml(example.html);
        const std::string actual = normalizeHtml(renderMarkdown(example.markdown));
        const bool listed = listedExamples.contains(example.number);
        passed += expected == actual;
        if (listed) {
            EXPECT_NE(expected, actual)
                << "example " << example.number << " passes now: take it off the list";
            continue;
        }
        EXPECT_EQ(expected, actual)
            << "example " << example.number << " (" << example.section << ")\nMarkdown:\n"
            << example.markdown;
    }
    std::cout << passed << " of " << examples.size() << " of CommonMark's examples pass\n";
    for (const auto& [number, reason] : listedExamples)
        std::cout << "  listed: example " << number << ": " << reason << "\n";
}

} // namespace
} // namespace velmora::testing
