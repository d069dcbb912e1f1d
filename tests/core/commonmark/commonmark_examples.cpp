// SPDX-License-Identifier: MIT
#include "commonmark_examples.h"

namespace velmora::testing {
namespace {

// Splits the CommonMark text into numbered examples in one pass over its lines. Outside an example
// the last heading is remembered; inside one the lines are gathered as Markdown, then as HTML, and
// the closing fence stores the pair. Markers are compared after trimming, while gathered lines
// keep their spaces and line feeds.
std::string_view trimmed(std::string_view line) {
    const std::size_t begin = line.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    return line.substr(begin, line.find_last_not_of(" \t\r\n") - begin + 1);
}

std::string withTabs(std::string text) {
    static constexpr std::string_view arrow = "\xE2\x86\x92"; // →
    for (std::size_t at = text.find(arrow); at != std::string::npos; at = text.find(arrow, at))
        text.replace(at, arrow.size(), "\t");
    return text;
}

// "## Tabs" has its first other character at 2, a space, and is a heading; "#tag" is not.
bool isHeading(std::string_view line) {
    const std::size_t hashes = line.find_first_not_of('#');
    return hashes > 0 && hashes != std::string_view::npos && line[hashes] == ' ';
}

} // namespace

std::vector<CommonMarkExample> examplesOf(std::string_view text) {
    const std::string fence(32, '`');
    enum class State { prose, markdown, html } state = State::prose;
    std::vector<CommonMarkExample> examples;
    CommonMarkExample current;
    std::string section;
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a line feed ends at the text's end: for "ab" the minimum is 1, so
        // `end` is 2.
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::string_view line = text.substr(at, end - at);
        at = end;
        const std::string_view content = trimmed(line);
        if (content == fence + " example") {
            state = State::markdown;
        } else if (content == fence) {
            state = State::prose;
            current.number = static_cast<int>(examples.size()) + 1;
            current.section = section;
            current.markdown = withTabs(std::move(current.markdown));
            current.html = withTabs(std::move(current.html));
            examples.push_back(std::move(current));
            // The strings were moved from, so the next example starts from a fresh one.
            current = {};
        } else if (content == ".") {
            state = State::html;
        } else if (state == State::markdown) {
            current.markdown += line;
        } else if (state == State::html) {
            current.html += line;
        } else if (isHeading(line)) {
            section = trimmed(line.substr(line.find(' ')));
        }
    }
    return examples;
}

} // namespace velmora::testing
