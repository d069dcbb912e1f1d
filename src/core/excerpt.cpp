// SPDX-License-Identifier: MIT
#include "excerpt.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utf8/unchecked.h>
#include <utility>

namespace velmora {
namespace {

constexpr std::size_t excerptLimit = 200; // UTF-16 code units, as a browser counts text

// Whitespace as ECMAScript's \s matches it.
bool isPatternSpace(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Unicode's White_Space set plus the byte-order mark; it adds U+0085 to the set above.
bool isTrimSpace(char32_t c) {
    return c == 0x85 || isPatternSpace(c);
}

// Printable ASCII other than "<", which may open a tag.
bool isPlainAscii(char c) {
    return c > ' ' && c < 0x7F && c != '<';
}

// Whether a character that starts with this byte, at or above 0x80, can be whitespace: U+0085
// and U+00A0 start with C2, U+1680 with E1, U+2000 to U+205F with E2, U+3000 with E3 and
// U+FEFF with EF. Every other character is text without being decoded.
bool mayLeadSpace(unsigned char lead) {
    return lead == 0xC2 || lead == 0xE1 || lead == 0xE2 || lead == 0xE3 || lead == 0xEF;
}

// The length in bytes of the UTF-8 sequence a byte at or above 0xC0 starts.
std::size_t sequenceLength(unsigned char lead) {
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Pattern whitespace of the ASCII range.
bool isAsciiSpace(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// Builds an excerpt in one pass that stops as soon as the cut is known, so a long note costs
// no more than a short one. Pattern whitespace runs become one space; spaces and U+0085 are
// held back until a character that survives trimming follows them, which trims both ends.
class ExcerptBuilder {
  public:
    ExcerptBuilder() { text_.reserve(256); }

    // True once the cut is made and the rest of the text cannot change the excerpt.
    bool complete() const { return cut_; }

    // `c`, whose UTF-8 is `bytes`, is whitespace that trimming removes.
    void holdBack(char32_t c, std::string_view bytes) {
        if (!isPatternSpace(c)) {
            held_.append(bytes);
            heldSpace_ = false;
        } else if (!heldSpace_) {
            held_.push_back(' ');
            heldSpace_ = true;
        }
    }

    // Appends the word starting at `from`, a character that survives trimming, up to the next
    // whitespace or tag or up to the cut, in one piece; returns where it stopped. A "<" ends the
    // word unless `lessThanIsText`. A character whose two UTF-16 halves the cut separates leaves
    // its first half, which UTF-8 cannot hold, so it is written as U+FFFD.
    const char* appendWord(const char* from, const char* end, bool lessThanIsText) {
        if (text_.empty())
            dropHeldBack(); // leading whitespace is trimmed
        else
            flushHeldBack();
        if (cut_)
            return from;
        std::size_t left = excerptLimit - units_;
        const char* const stop = endOfWord(from, end, lessThanIsText, left);
        text_.append(from, stop);
        if (cut_ && left > 0)
            text_ += "\xEF\xBF\xBD";
        units_ = excerptLimit - left;
        return stop;
    }

    std::string finish() {
        if (cut_)
            text_ += "...";
        return std::move(text_);
    }

  private:
    // Where the word from `it` ends, taking off `left` the UTF-16 units of what it keeps, as a
    // browser counts text; sets the cut when the word goes beyond them.
    const char* endOfWord(const char* it, const char* end, bool lessThanIsText, std::size_t& left) {
        while (it != end) {
            // Printable ASCII, most of a note's text, needs no decoding or counting one by one.
            const char* const runEnd = it + std::min(left, static_cast<std::size_t>(end - it));
            const char* run = it;
            while (run != runEnd && isPlainAscii(*run))
                ++run;
            left -= static_cast<std::size_t>(run - it);
            it = run;
            if (it == end)
                break;
            const auto byte = static_cast<unsigned char>(*it);
            if (byte < 0x80) {
                if (isAsciiSpace(byte) || (byte == '<' && !lessThanIsText))
                    break;
                if (left == 0) {
                    cut_ = true;
                    break;
                }
                --left;
                ++it;
                continue;
            }
            if (mayLeadSpace(byte) && isTrimSpace(utf8::unchecked::peek_next(it)))
                break;
            const std::size_t length = sequenceLength(byte);
            const std::size_t units = length == 4 ? 2 : 1; // four bytes: beyond U+FFFF
            if (units > left) {
                cut_ = true;
                break;
            }
            left -= units;
            it += length;
        }
        return it;
    }

    void dropHeldBack() {
        held_.clear();
        heldSpace_ = false;
    }

    // Every held character is a space or U+0085, one UTF-16 unit each.
    void flushHeldBack() {
        for (std::size_t i = 0; i < held_.size();) {
            if (units_ == excerptLimit) {
                cut_ = true;
                break;
            }
            const std::size_t size = held_[i] == ' ' ? 1 : 2;
            text_.append(held_, i, size);
            ++units_;
            i += size;
        }
        dropHeldBack();
    }

    std::string text_;
    std::size_t units_ = 0;
    bool cut_ = false;
    std::string held_;
    bool heldSpace_ = false;
};

} // namespace

std::string excerptOf(std::string_view html) {
    ExcerptBuilder excerpt;
    const char* it = html.data();
    const char* const end = it + html.size();
    // A "<" without a later ">" is text, and so is every "<" after it.
    bool tagsMayClose = true;
    while (it != end && !excerpt.complete()) {
        if (*it == '<' && tagsMayClose) {
            const void* close = std::memchr(it, '>', static_cast<std::size_t>(end - it));
            if (close) {
                it = static_cast<const char*>(close) + 1;
                continue;
            }
            tagsMayClose = false;
        }
        const char* next = it;
        const char32_t c = static_cast<unsigned char>(*it) < 0x80 ? static_cast<char32_t>(*next++)
                                                                  : utf8::unchecked::next(next);
        if (isTrimSpace(c)) {
            excerpt.holdBack(c, {it, next});
            it = next;
        } else {
            it = excerpt.appendWord(it, end, !tagsMayClose);
        }
    }
    return excerpt.finish();
}

} // namespace velmora
