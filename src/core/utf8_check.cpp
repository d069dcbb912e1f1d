#include "utf8_check.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <simdjson.h>

namespace velmora {
namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `p` (`left` bytes remain), or 0 when it is not
// one: no overlong forms, no surrogates, nothing past U+10FFFF, as the Unicode standard's
// table of well-formed byte sequences has it.
std::size_t utf8SequenceLength(const unsigned char* p, std::size_t left) {
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    const std::size_t length = lead < 0xC2   ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || left < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(p[i]))
            return 0;
    }
    const unsigned char second = p[1];
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

} // namespace

std::size_t firstInvalidUtf8(std::string_view text) {
    // simdjson's validator reads sixteen or more bytes at a step and is several times faster
    // on text that is not all ASCII; it says only whether the text is valid, so the place of a
    // fault, which only an error message needs, is found byte by byte below.
    if (simdjson::validate_utf8(text.data(), text.size()))
        return std::string_view::npos;
    constexpr std::uint64_t highBits = 0x8080808080808080ull;
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const unsigned char* it = begin;
    while (it != end) {
        if (end - it >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, it, 8);
            const std::uint64_t high = word & highBits;
            if (high == 0) {
                it += 8;
                continue;
            }
            // Straight to the word's first byte that is not ASCII.
            it += (std::endian::native == std::endian::little ? std::countr_zero(high)
                                                              : std::countl_zero(high)) /
                  8;
        }
        const std::size_t length = utf8SequenceLength(it, static_cast<std::size_t>(end - it));
        if (length == 0)
            return static_cast<std::size_t>(it - begin);
        it += length;
    }
    return std::string_view::npos;
}

} // namespace velmora
