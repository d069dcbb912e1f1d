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

std::string slugFor(std::string_view file) {
    std::string slug;
    for (const char c : removeAll(fileNameOf(file), ".md")) {
        if (isAsciiSlugCharacter(c))
            slug.push_back(c == ' ' ? '-' : asciiLower(c));
    }
    return slug + ".html";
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

std::string noteTitleFor(std::string_view file) {
    return removeAll(fileNameOf(file), ".md");
}

} // namespace velmora
