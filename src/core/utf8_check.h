#pragma once

#include <cstddef>
#include <string_view>

namespace velmora {

// The offset of the first byte of `text` that does not begin a valid UTF-8 sequence, or
// std::string_view::npos when all of it is valid. Runs of ASCII are skipped eight bytes at a
// time: notes are mostly ASCII, and a byte-by-byte check cost as much as reading them.
std::size_t firstInvalidUtf8(std::string_view text);

} // namespace velmora
