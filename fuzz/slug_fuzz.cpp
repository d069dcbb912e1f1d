// slugFor on any file name: only lower-case ASCII letters, digits and "-" before ".html", and
// only the last path segment counts.
#include "check.h"
#include "text_rules.h"

#include <algorithm>
#include <string>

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
    return 0;
}
