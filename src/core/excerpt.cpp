#include "excerpt.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utf8/unchecked.h>
#include <utility>
#include <vector>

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

    // What adding each character of `run`, printable ASCII without spaces, would do.
    bool addRun(std::string_view run) {
        if (text_.empty())
            dropHeldBack();
        else
            flushHeldBack();
        if (cut_)
            return false;
        const std::size_t taken = std::min(excerptLimit - units_, run.size());
        text_.append(run.substr(0, taken));
        units_ += taken;
        cut_ = taken < run.size();
        return !cut_;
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
        if (bytes.size() == 1)
            text_.push_back(bytes[0]);
        else
            text_.append(bytes);
        return true;
    }

    std::string text_;
    std::size_t units_ = 0;
    bool cut_ = false;
    std::vector<std::pair<char32_t, std::string>> held_;
    bool heldSpace_ = false;
};

// Printable ASCII other than "<": most of a note's text, taken in runs rather than one by one.
bool isPlainAscii(char c) {
    return c > ' ' && c < 0x7F && c != '<';
}

} // namespace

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
        auto run = it;
        while (run != end && isPlainAscii(*run))
            ++run;
        if (run != it) {
            if (!excerpt.addRun({it, run}))
                break;
            it = run;
            continue;
        }
        auto next = it;
        // Spaces and other ASCII need no decoding either.
        const char32_t c = static_cast<unsigned char>(*it) < 0x80 ? static_cast<char32_t>(*next++)
                                                                  : utf8::unchecked::next(next);
        if (!excerpt.add(c, {it, next}))
            break;
        it = next;
    }
    return excerpt.finish();
}

} // namespace velmora
