// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora {

// The offset of the first byte of `text` that does not begin a valid UTF-8 sequence, or
// std::string_view::npos when all of it is valid. Every note is checked before it is rendered,
// so valid text, the usual case, is confirmed with SIMD instructions; a byte-by-byte check cost
// as much as reading the notes.
std::size_t firstInvalidUtf8(std::string_view text);

} // namespace velmora
