// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The plain-text excerpt of rendered HTML shown under a note's heading in the index:
// tags removed, whitespace collapsed and trimmed, cut after 200 UTF-16 code units.
// `html` must be valid UTF-8, as renderMarkdown makes it from a checked note.
std::string excerptOf(std::string_view html);

} // namespace velmora
