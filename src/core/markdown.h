// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// CommonMark to HTML, raw HTML passed through, no extensions. One leading byte-order mark
// is dropped first. The result ends with exactly one line feed; an empty document gives "\n".
// A character reference to a code point UTF-8 cannot hold gives U+FFFD. `text` must be valid
// UTF-8, and so is the result. It is a string rather than a view because md4c 0.4.8 may read
// the byte just after the text (">>>>>>>>>6" at the very end of a note, for one): a string's
// terminating NUL keeps that read inside memory it owns and its answer the same every time.
std::string renderMarkdown(const std::string& text);

// The same HTML appended to `out`, for a writer that renders a note's body straight into its
// page; only the appended part is trimmed and checked.
void appendMarkdown(std::string& out, const std::string& text);

} // namespace velmora
