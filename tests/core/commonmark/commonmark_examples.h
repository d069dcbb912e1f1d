// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

// One of CommonMark's examples: its Markdown and the HTML the standard gives for it.
struct CommonMarkExample {
    int number = 0;
    std::string section;
    std::string markdown;
    std::string html;
};

// The examples of the CommonMark text, read as the suite's runner (test/spec_tests.py) reads
// them: a line of 32 backticks and " example" opens one, a line "." separates its Markdown
// from its HTML, a line of 32 backticks closes it, and a "→" in either stands for a tab.
std::vector<CommonMarkExample> examplesOf(std::string_view text);

} // namespace velmora::testing
