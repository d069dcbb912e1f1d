// SPDX-License-Identifier: MIT
// renderMarkdown on any valid UTF-8: valid UTF-8 out, ending in exactly one line feed, and a
// leading byte-order mark changes nothing.
#include "check.h"
#include "markdown.h"

#include <string>
#include <utf8.h>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string text(fuzz::textOf(data, size)); // as the generator reads a note
    if (!utf8::is_valid(text.begin(), text.end()))
        return 0;
    const std::string html = renderMarkdown(text);

    FUZZ_CHECK(utf8::is_valid(html.begin(), html.end()));
    FUZZ_CHECK(html.ends_with("\n") && !html.ends_with("\n\n"));
    if (!text.starts_with("\xEF\xBB\xBF"))
        FUZZ_CHECK(renderMarkdown("\xEF\xBB\xBF" + text) == html);
    return 0;
}
