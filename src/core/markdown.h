// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// CommonMark 0.30 to HTML (cmark), raw HTML passed through, no extensions. One leading
// byte-order mark is dropped first. The result ends with exactly one line feed; an empty
// document gives "\n". A NUL, or a character reference to a code point UTF-8 cannot hold, gives
// U+FFFD. `text` must be valid UTF-8, and so is the result. A note larger than
// `largestConvertibleNote` is refused with std::length_error.
std::string renderMarkdown(std::string_view text);

// The same HTML appended to `out`, for a writer that renders a note's body straight into its
// page; only the appended part is trimmed.
void appendMarkdown(std::string& out, std::string_view text);

// cmark ends the process when a buffer of its own would pass 1 GiB. The HTML of a note stays
// under thirty times its size (each ">" of a nested quotation opens and closes a <blockquote>,
// 27 bytes), so a note that could need more is refused first.
inline constexpr std::size_t largestConvertibleNote = std::size_t{32} << 20;

} // namespace velmora
