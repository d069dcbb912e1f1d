// SPDX-License-Identifier: MIT
// slugFor on any file name: only lower-case ASCII letters, digits and "-" before ".html", and
// only the last path segment counts. Whatever bytes the name holds, the index entry and the
// index page written from it are valid UTF-8, and a name that is UTF-8 keeps its bytes.
#include "check.h"
#include "note_names.h"
#include "site_text.h"

#include <algorithm>
#include <string>
#include <utf8.h>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view file = fuzz::textOf(data, size);
    const std::string slug = slugFor(file);

    FUZZ_CHECK(slug.ends_with(".html"));
    const std::string_view stem = std::string_view(slug).substr(0, slug.size() - 5);
    FUZZ_CHECK(std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    }));
    FUZZ_CHECK(slugFor("/some/folder.md/" + std::string(file)) == slug);

    const std::string entry = indexEntryFor(file, "");
    FUZZ_CHECK(utf8::is_valid(entry.begin(), entry.end()));
    const std::string title = escapeHtml(noteTitleFor(file));
    const bool validName = utf8::is_valid(file.begin(), file.end());
    FUZZ_CHECK(!validName || entry.starts_with("    <h2>" + title + "</h2>"));
    const std::string page = IndexPage(file, {entry}).text();
    FUZZ_CHECK(utf8::is_valid(page.begin(), page.end()));
    return 0;
}
