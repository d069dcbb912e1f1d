// SPDX-License-Identifier: MIT
// folderNameOf against a slow reference: the path made absolute with single slashes and a
// trailing one, RFC 3986 remove_dot_segments applied word for word, then the last segment.
#include "check.h"
#include "note_names.h"

#include <optional>
#include <stdexcept>
#include <string>

using namespace velmora;

namespace {

// RFC 3986 section 5.2.4, steps A to E, on an input buffer and an output buffer.
std::string removeDotSegments(std::string in) {
    std::string out;
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0 || in.rfind("./", 0) == 0) {
            in.erase(0, in.find('/') + 1);
        } else if (in.rfind("/./", 0) == 0 || in == "/.") {
            in.replace(0, in == "/." ? 2 : 3, "/");
        } else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in.replace(0, in == "/.." ? 3 : 4, "/");
            out.erase(out.rfind('/') == std::string::npos ? 0 : out.rfind('/'));
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            const std::size_t end = in.find('/', 1);
            out += in.substr(0, end);
            in.erase(0, end == std::string::npos ? in.size() : end);
        }
    }
    return out;
}

std::optional<std::string> referenceFolderName(std::string_view path) {
    std::string absolute = "/";
    for (const char c : path) {
        if (c != '/' || absolute.back() != '/')
            absolute += c;
    }
    if (absolute.back() != '/')
        absolute += '/';
    std::string resolved = removeDotSegments(absolute);
    while (!resolved.empty() && resolved.back() == '/')
        resolved.pop_back();
    if (resolved.empty())
        return std::nullopt;
    return resolved.substr(resolved.rfind('/') + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view path = fuzz::textOf(data, size);
    const std::optional<std::string> expected = referenceFolderName(path);
    try {
        const std::string name = folderNameOf(path);
        FUZZ_CHECK(expected && name == *expected);
    } catch (const std::invalid_argument&) {
        FUZZ_CHECK(!expected);
    }
    return 0;
}
