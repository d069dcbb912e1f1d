// SPDX-License-Identifier: MIT
#include "text_ops.h"

#include <algorithm>

namespace velmora {

std::string removeAll(std::string_view text, std::string_view needle) {
    if (needle.empty())
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, needle.size()) == needle) {
            i += needle.size();
        } else {
            result.push_back(text[i]);
            ++i;
        }
    }
    return result;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::size_t size = 0;
    for (const std::string& item : items)
        size += item.size() + separator.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        text += items[i];
    }
    return text;
}

// Not beast::iequals: in Boost 1.74 it reads one byte past the end when only the case of the
// last letter differs ("LOCALHOST", found by the request path fuzz target).
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, asciiLower, asciiLower);
}

} // namespace velmora
