#pragma once

#include <string>
#include <string_view>

namespace velmora {

// CommonMark to HTML, raw HTML passed through, no extensions. One leading byte-order mark
// is dropped first. The result ends with exactly one line feed; an empty document gives "\n".
// `text` must be valid UTF-8.
std::string renderMarkdown(std::string_view text);

} // namespace velmora
