// SPDX-License-Identifier: MIT
// The live script and its place in a page: a path, up to the first NUL byte of the input, goes
// into the script, and the script goes into the rest of the input as a page. The path never ends
// the script's string or element, and the page keeps every byte of its own, in order, with the
// script whole before its last "</body>" (in any case) or at its end.
#include "check.h"
#include "live_script.h"

#include <algorithm>
#include <string>

using namespace velmora;

namespace {

constexpr std::string_view version = "0123456789abcdef";

// Where the script must go: before the last "</body>" in any case, or at the end.
std::size_t expectedPlace(const std::string& page) {
    for (std::size_t at = page.size(); at >= 7; --at) {
        if (equalsIgnoringAsciiCase(std::string_view(page).substr(at - 7, 7), "</body>"))
            return at - 7;
    }
    return page.size();
}

// The path as the script's string literal holds it: between its quotes, nothing that could close
// the string or the element, nothing but printable ASCII.
void checkScript(const std::string& script) {
    const std::string_view end = "</script>\n";
    FUZZ_CHECK(script.ends_with(end));
    FUZZ_CHECK(script.find("</script") == script.size() - end.size());
    const std::string_view head = "<script>(()=>{const page=\"";
    FUZZ_CHECK(script.starts_with(head));
    const std::size_t close = script.find("\",version=\"", head.size());
    FUZZ_CHECK(close != std::string::npos);
    const std::string_view literal =
        std::string_view(script).substr(head.size(), close - head.size());
    FUZZ_CHECK(std::ranges::all_of(literal, [](char c) {
        return c > ' ' && c < 127 && c != '"' && c != '\\' && c != '<' && c != '>';
    }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view input = fuzz::textOf(data, size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string script = liveScript(input.substr(0, split), version);
    checkScript(script);

    const std::string page(input.substr(std::min(split + 1, input.size())));
    std::string withScript = page;
    insertBeforeBodyEnd(withScript, script);
    const std::size_t place = expectedPlace(page);
    FUZZ_CHECK(withScript.size() == page.size() + script.size());
    FUZZ_CHECK(withScript.compare(0, place, page, 0, place) == 0);
    FUZZ_CHECK(withScript.compare(place, script.size(), script) == 0);
    FUZZ_CHECK(withScript.compare(place + script.size(), std::string::npos, page, place) == 0);
    return 0;
}
