#include "text_rules.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utf8.h>
#include <utf8/unchecked.h>
#include <vector>

namespace velmora {
namespace {

constexpr std::size_t excerptLimit = 200; // UTF-16 code units, as a browser counts text

bool isAsciiSlugCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == ' ';
}

char toAsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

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

std::size_t utf16Length(char32_t c) {
    return c > 0xFFFF ? 2 : 1;
}

// Builds an excerpt in one pass that stops as soon as the cut is known, so a long note costs
// no more than a short one. Pattern whitespace runs become one space; spaces and U+0085 are
// held back until a character that survives trimming follows them, which trims both ends.
class ExcerptBuilder {
  public:
    // Returns false once the excerpt is complete and the rest of the text cannot change it.
    bool add(char32_t c, std::string_view bytes) {
        if (isTrimSpace(c)) {
            holdBack(c, bytes);
            return true;
        }
        if (text_.empty())
            dropHeldBack(); // leading whitespace is trimmed
        else
            flushHeldBack();
        return append(c, bytes) && !cut_;
    }

    std::string finish() { return cut_ ? text_ + "..." : text_; }

  private:
    void holdBack(char32_t c, std::string_view bytes) {
        if (!isPatternSpace(c)) {
            held_.emplace_back(c, bytes);
            heldSpace_ = false;
        } else if (!heldSpace_) {
            held_.emplace_back(U' ', " ");
            heldSpace_ = true;
        }
    }

    void dropHeldBack() {
        held_.clear();
        heldSpace_ = false;
    }

    void flushHeldBack() {
        for (const auto& [c, bytes] : held_) {
            if (!append(c, bytes))
                break;
        }
        dropHeldBack();
    }

    // A character whose two UTF-16 halves the cut separates leaves its first half, which
    // UTF-8 cannot hold, so it is written as U+FFFD.
    bool append(char32_t c, std::string_view bytes) {
        if (cut_)
            return false;
        if (units_ + utf16Length(c) > excerptLimit) {
            if (units_ < excerptLimit)
                text_ += "\xEF\xBF\xBD";
            cut_ = true;
            return false;
        }
        units_ += utf16Length(c);
        text_.append(bytes);
        return true;
    }

    std::string text_;
    std::size_t units_ = 0;
    bool cut_ = false;
    std::vector<std::pair<char32_t, std::string>> held_;
    bool heldSpace_ = false;
};

} // namespace

std::string removeAll(std::string_view text, std::string_view needle) {
    if (needle.empty())
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, needle.size()) == needle) {
            i += needle.size();
        } else {
            result.push_back(text[i]);
            ++i;
        }
    }
    return result;
}

std::size_t firstInvalidUtf8(std::string_view text) {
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

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::size_t size = 0;
    for (const std::string& item : items)
        size += item.size() + separator.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        text += items[i];
    }
    return text;
}

std::string_view fileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string slugFor(std::string_view file) {
    std::string slug;
    for (const char c : removeAll(fileNameOf(file), ".md")) {
        if (isAsciiSlugCharacter(c))
            slug.push_back(c == ' ' ? '-' : toAsciiLower(c));
    }
    return slug + ".html";
}

std::string folderNameOf(std::string_view path) {
    // Skipping empty segments before resolving ".." matches what the file system does with
    // "Notes//..", so the name always belongs to the folder the path really reaches.
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, slash - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    if (segments.empty())
        throw std::invalid_argument(std::string(path) +
                                    ": a site needs a folder with a name, which this path (such "
                                    "as the root folder) does not give");
    return std::string(segments.back());
}

std::string noteTitleFor(std::string_view file) {
    return removeAll(fileNameOf(file), ".md");
}

std::string replaceInvalidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    return valid;
}

std::string escapeHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string excerptOf(std::string_view html) {
    ExcerptBuilder excerpt;
    auto it = html.begin();
    const auto end = html.end();
    while (it != end) {
        if (*it == '<') {
            // A "<" without a later ">" is text, like everything after it.
            const void* close = std::memchr(&*it, '>', static_cast<std::size_t>(end - it));
            if (close) {
                it += static_cast<const char*>(close) - &*it + 1;
                continue;
            }
        }
        auto next = it;
        const char32_t c = utf8::unchecked::next(next);
        if (!excerpt.add(c, {it, next}))
            break;
        it = next;
    }
    return excerpt.finish();
}

} // namespace velmora
