#pragma once

#include <string>
#include <string_view>

namespace velmora {

// CommonMark to HTML, raw HTML passed through, no extensions. One leading byte-order mark
// is dropped first. The result ends with exactly one line feed; an empty document gives "\n".
// A character reference to a code point UTF-8 cannot hold gives U+FFFD. `text` must be valid
// UTF-8, and so is the result.
std::string renderMarkdown(std::string_view text);

} // namespace velmora
