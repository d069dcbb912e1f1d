// SPDX-License-Identifier: MIT
#include "path_segments.h"

namespace velmora {

// Splits a path just after its last slash: "a/b.md" gives "a/" and "b.md", "a/" an empty name.
std::string_view fileNameOf(std::string_view path) {
    return path.substr(folderPartOf(path).size());
}

std::string_view folderPartOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

} // namespace velmora
