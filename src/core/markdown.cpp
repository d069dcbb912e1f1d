// SPDX-License-Identifier: MIT
#include "markdown.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <md4c-html.h>
#include <stdexcept>
#include <utf8.h>

#include "utf8_check.h"

namespace velmora {
namespace {

// md4c hands its output over in pieces of a few bytes, hundreds of them per note: they are
// copied into room made ahead, which std::string::append would check and account for each time.
struct Output {
    std::string& text;
    std::size_t used;
};

// Most pieces are 1 to 16 bytes, 4 to 7 most often: two moves of a fixed size that overlap as
// needed copy them without a call into the C library.
void copyPiece(char* to, const char* from, std::size_t size) {
    if (size >= 4 && size < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size >= 8 && size <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size > 0 && size < 4) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    } else if (size > 16) {
        std::memcpy(to, from, size);
    }
}

void appendOutput(const MD_CHAR* piece, MD_SIZE size, void* userData);

// Kept out of appendOutput, which then saves no registers on the path nearly every piece takes.
[[gnu::noinline]] void appendAfterGrowing(const MD_CHAR* piece, MD_SIZE size, Output& output) {
    output.text.resize(std::max(output.text.size() * 2, output.used + size));
    appendOutput(piece, size, &output);
}

void appendOutput(const MD_CHAR* piece, MD_SIZE size, void* userData) {
    Output& output = *static_cast<Output*>(userData);
    if (output.text.size() - output.used < size)
        return appendAfterGrowing(piece, size, output);
    char* const to = output.text.data() + output.used;
    output.used += size;
    copyPiece(to, piece, size);
}

} // namespace

std::string renderMarkdown(const std::string& text) {
    std::string html;
    appendMarkdown(html, text);
    return html;
}

void appendMarkdown(std::string& out, const std::string& text) {
    if (text.size() > std::numeric_limits<MD_SIZE>::max())
        throw std::length_error("A note larger than 4 GiB cannot be converted");
    const std::size_t start = out.size();
    Output output{out, start};
    out.resize(start + text.size() + text.size() / 4 + 16);
    // Each call parses with fresh state, so one note's link definitions never reach another.
    // A byte-order mark some editors write at the start of a file would otherwise be text, and
    // "# Title" behind it a paragraph instead of a heading.
    const int failed = md_html(text.data(), static_cast<MD_SIZE>(text.size()), appendOutput,
                               &output, MD_DIALECT_COMMONMARK, MD_HTML_FLAG_SKIP_UTF8_BOM);
    out.resize(output.used);
    if (failed) {
        out.resize(start);
        throw std::runtime_error("The Markdown converter ran out of memory");
    }
    // md4c writes a character reference to a surrogate ("&#xD800;") as that code point's three
    // bytes, which are not UTF-8; CommonMark asks for U+FFFD, and the page and the excerpt
    // need valid text. Everything else it writes is valid when the text is, so only a text with
    // a numeric reference needs the check (a sixth of the converter's own time otherwise).
    const std::string_view html = std::string_view(out).substr(start);
    if (text.find("&#") != std::string::npos && firstInvalidUtf8(html) != std::string_view::npos) {
        const std::string valid = utf8::replace_invalid(html);
        out.replace(start, std::string::npos, valid);
    }
    while (out.size() > start && out.back() == '\n')
        out.pop_back();
    out.push_back('\n');
}

} // namespace velmora
