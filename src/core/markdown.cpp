#include "markdown.h"

#include <limits>
#include <md4c-html.h>
#include <stdexcept>
#include <utf8.h>

#include "utf8_check.h"

namespace velmora {
namespace {

void appendOutput(const MD_CHAR* text, MD_SIZE size, void* userData) {
    static_cast<std::string*>(userData)->append(text, size);
}

} // namespace

std::string renderMarkdown(const std::string& text) {
    if (text.size() > std::numeric_limits<MD_SIZE>::max())
        throw std::length_error("A note larger than 4 GiB cannot be converted");
    std::string html;
    html.reserve(text.size() + text.size() / 4 + 16);
    // Each call parses with fresh state, so one note's link definitions never reach another.
    // A byte-order mark some editors write at the start of a file would otherwise be text, and
    // "# Title" behind it a paragraph instead of a heading.
    const int failed = md_html(text.data(), static_cast<MD_SIZE>(text.size()), appendOutput, &html,
                               MD_DIALECT_COMMONMARK, MD_HTML_FLAG_SKIP_UTF8_BOM);
    if (failed)
        throw std::runtime_error("The Markdown converter ran out of memory");
    // md4c writes a character reference to a surrogate ("&#xD800;") as that code point's three
    // bytes, which are not UTF-8; CommonMark asks for U+FFFD, and the page and the excerpt
    // need valid text. Everything else it writes is valid when the text is, so only a text with
    // a numeric reference needs the check (a sixth of the converter's own time otherwise).
    if (text.find("&#") != std::string::npos && firstInvalidUtf8(html) != std::string_view::npos)
        html = utf8::replace_invalid(html);
    while (!html.empty() && html.back() == '\n')
        html.pop_back();
    html.push_back('\n');
    return html;
}

} // namespace velmora
