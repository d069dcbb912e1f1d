// SPDX-License-Identifier: MIT
#include "utf8_check.h"

#include <simdjson.h>
#include <utf8.h>

namespace velmora {

std::size_t firstInvalidUtf8(std::string_view text) {
    // simdjson's validator reads sixteen or more bytes at a step; it says only whether the text
    // is valid, so the place of a fault, which only an error message needs, is found by utfcpp's
    // plain walk, which keeps to the same rules (no overlong forms, no surrogates, nothing past
    // U+10FFFF).
    if (simdjson::validate_utf8(text.data(), text.size()))
        return std::string_view::npos;
    const auto bad = utf8::find_invalid(text.begin(), text.end());
    return bad == text.end() ? std::string_view::npos
                             : static_cast<std::size_t>(bad - text.begin());
}

} // namespace velmora
