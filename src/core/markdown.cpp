#include "markdown.h"

#include <limits>
#include <md4c-html.h>
#include <stdexcept>

namespace velmora {
namespace {

void appendOutput(const MD_CHAR* text, MD_SIZE size, void* userData) {
    static_cast<std::string*>(userData)->append(text, size);
}

// The UTF-8 byte-order mark some editors write at the start of a file. Left in place it is
// text, and "# Title" behind it becomes a paragraph instead of a heading.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

} // namespace

std::string renderMarkdown(std::string_view text) {
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());
    if (text.size() > std::numeric_limits<MD_SIZE>::max())
        throw std::length_error("A note larger than 4 GiB cannot be converted");
    std::string html;
    html.reserve(text.size() + text.size() / 4 + 16);
    // Each call parses with fresh state, so one note's link definitions never reach another.
    const int failed = md_html(text.data(), static_cast<MD_SIZE>(text.size()), appendOutput, &html,
                               MD_DIALECT_COMMONMARK, 0);
    if (failed)
        throw std::runtime_error("The Markdown converter ran out of memory");
    while (!html.empty() && html.back() == '\n')
        html.pop_back();
    html.push_back('\n');
    return html;
}

} // namespace velmora
