// SPDX-License-Identifier: MIT
#include "note_names.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "path_segments.h"
#include "text_ops.h"

namespace velmora {
namespace {

bool isAsciiSlugCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == ' ';
}

} // namespace

// Every ".md" is passed over in the same left-to-right pass as removeAll makes, so that one
// pass and one allocation make the slug of each of thousands of notes.
std::string slugFor(std::string_view file) {
    std::string slug;
    writeSlugFor(file, slug);
    return slug;
}

void writeSlugFor(std::string_view file, std::string& slug) {
    constexpr std::string_view extension = ".md";
    const std::string_view name = fileNameOf(file);
    slug.clear();
    slug.reserve(name.size() + 5);
    for (std::size_t i = 0; i < name.size();) {
        if (name[i] == '.' && name.substr(i, extension.size()) == extension) {
            i += extension.size();
            continue;
        }
        const char c = name[i++];
        if (isAsciiSlugCharacter(c))
            slug.push_back(c == ' ' ? '-' : asciiLower(c));
    }
    slug += ".html";
}

std::string folderNameOf(std::string_view path) {
    // Skipping empty segments before resolving ".." matches what the file system does with
    // "Notes//..", so the name always belongs to the folder the path really reaches.
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, slash - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    if (segments.empty())
        throw std::invalid_argument(std::string(path) +
                                    ": a site needs a folder with a name, which this path (such "
                                    "as the root folder) does not give");
    return std::string(segments.back());
}

bool isNoteName(std::string_view name) {
    return name.ends_with(".md");
}

std::string noteTitleFor(std::string_view file) {
    return removeAll(fileNameOf(file), ".md");
}

} // namespace velmora
