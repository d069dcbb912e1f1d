// SPDX-License-Identifier: MIT
// excerptOf on any valid UTF-8: valid UTF-8 out, no "<...>" pair left, whitespace collapsed to
// single spaces and trimmed, and at most 200 UTF-16 units, or exactly 200 followed by "...".
// Written into an index entry, the excerpt's paragraph holds no "<" at all, so no note can open
// a tag or comment that swallows the entries after it.
#include "check.h"
#include "excerpt.h"
#include "site_text.h"

#include <string>
#include <utf8.h>

using namespace velmora;

namespace {

// ECMAScript's \s; the trim also removes U+0085, which \s leaves.
bool isPatternSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isTrimSpace(char32_t c) {
    return c == 0x85 || isPatternSpace(c);
}

// The text between the entry's "<p>" and the "</p>" before its link.
std::string_view paragraphOf(std::string_view entry) {
    const std::size_t start = entry.find("<p>") + 3;
    const std::size_t end = entry.rfind("</p>\n    <a href=\"/pages/");
    return entry.substr(start, end - start);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view html = fuzz::textOf(data, size);
    if (!utf8::is_valid(html.begin(), html.end()))
        return 0;
    const std::string excerpt = excerptOf(html);

    FUZZ_CHECK(utf8::is_valid(excerpt.begin(), excerpt.end()));
    const std::size_t open = excerpt.find('<');
    FUZZ_CHECK(open == std::string::npos || excerpt.find('>', open) == std::string::npos);

    std::u16string units;
    utf8::utf8to16(excerpt.begin(), excerpt.end(), std::back_inserter(units));
    const bool cut = units.size() > 200;
    FUZZ_CHECK(!cut || (units.size() == 203 && excerpt.ends_with("...")));

    const std::u32string chars = utf8::utf8to32(excerpt);
    FUZZ_CHECK(chars.empty() || !isTrimSpace(chars.front()));
    FUZZ_CHECK(chars.empty() || cut || !isTrimSpace(chars.back()));
    for (std::size_t i = 0; i < chars.size(); ++i) {
        FUZZ_CHECK(!isPatternSpace(chars[i]) || chars[i] == U' ');
        FUZZ_CHECK(i == 0 || chars[i] != U' ' || chars[i - 1] != U' ');
    }

    const std::string entry = indexEntryFor("/notes/a.md", excerpt);
    FUZZ_CHECK(paragraphOf(entry).find('<') == std::string_view::npos);
    FUZZ_CHECK(utf8::is_valid(entry.begin(), entry.end()));
    return 0;
}
