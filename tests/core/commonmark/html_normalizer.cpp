// SPDX-License-Identifier: MIT
// A port of the HTML normaliser of CommonMark's test suite (test/normalize.py, copyright (c) 2014
// John MacFarlane, two-clause BSD licence, reproduced in NOTICE), together with the part of
// Python's html.parser (3.11) it relies on: the same tokens, the same tolerance for broken
// markup and the same chunked feeding, so that an example passes here exactly when the suite's
// runner would pass it. Two simplifications can only make a comparison stricter: attribute
// values know HTML 4's named references only, not HTML 5's, and tag and attribute names are
// lowered in ASCII only. Where Python raises (an unknown
// "<![" section, an attribute whose value is "href" or "src"), the text is kept as it is.
#include "html_normalizer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utf8.h>
#include <utility>
#include <vector>

namespace velmora::testing {
namespace {

// Rewrites HTML into one canonical spelling, so that two texts that differ only in insignificant
// ways compare equal. normalizeHtml cuts the text into chunks and feeds them to a Normalizer,
// which keeps unfinished markup until a later chunk completes it. Its parse methods find where a
// token ends and pass its parts to the handle methods, which write the output. The last tag, the
// kind of the last token and the `pre` flag carry over from token to token and decide which
// whitespace goes. close must follow the last feed, and output comes after it.
constexpr std::size_t npos = std::string_view::npos;

// The length of the whitespace character at `at` as Python's str.isspace() and regular
// expressions' \s know it, or 0.
std::size_t spaceAt(std::string_view text, std::size_t at) {
    // A position at or past the end counts as no space, so callers may ask without checking the
    // bounds first.
    if (at >= text.size())
        return 0;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == ' ' || (byte >= '\t' && byte <= '\r') || (byte >= 0x1C && byte <= 0x1F))
        return 1;
    // The longer spaces are compared as whole UTF-8 sequences, so one that is cut short by the end
    // of the text is not a space.
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("\xC2\x85") || rest.starts_with("\xC2\xA0"))
        return 2;
    static constexpr std::array<std::string_view, 5> fixed{
        "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F"};
    for (const std::string_view space : fixed)
        if (rest.starts_with(space))
            return 3;
    if (rest.starts_with("\xE3\x80\x80"))
        return 3;
    // U+2000 to U+200A
    if (rest.size() >= 3 && rest.starts_with("\xE2\x80") &&
        static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8A)
        return 3;
    return 0;
}

std::size_t skipSpaces(std::string_view text, std::size_t at) {
    // The length found is also the loop's condition: 0, for another character or the end of the
    // text, stops it.
    while (const std::size_t length = spaceAt(text, at))
        at += length;
    return at;
}

// The length of the whitespace character that ends text[..end), or 0.
std::size_t spaceBefore(std::string_view text, std::size_t end) {
    // The lengths must agree, so that the character ends exactly at `end`. For the bytes C2 A0,
    // length 1 sees a lone A0 and fails, and length 2 matches.
    for (std::size_t length = 1; length <= std::min<std::size_t>(3, end); ++length)
        if (spaceAt(text, end - length) == length)
            return length;
    return 0;
}

// Returns a view into the same text, as stripLeft does, so the result lives no longer than the
// characters it was given.
std::string_view stripRight(std::string_view text) {
    while (const std::size_t length = spaceBefore(text, text.size()))
        text.remove_suffix(length);
    return text;
}

std::string_view stripLeft(std::string_view text) {
    return text.substr(skipSpaces(text, 0));
}

std::string_view strip(std::string_view text) {
    return stripRight(stripLeft(text));
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isAsciiAlnum(char c) {
    return isAsciiLetter(c) || isDigit(c);
}

// Bytes outside A to Z stay as they are, so multi-byte UTF-8 characters are not damaged and the
// locale plays no part.
std::string lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower;
}

bool startsWithAt(std::string_view text, std::size_t at, std::string_view prefix) {
    // The bound is checked first because substr throws for a position beyond the end, and callers
    // pass positions such as `at + 1`.
    return at <= text.size() && text.substr(at).starts_with(prefix);
}

std::optional<std::string> utf8Of(unsigned long codePoint) {
    // Surrogates and numbers above 0x10FFFF have no UTF-8 form. They come back empty, and the
    // caller picks the replacement.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    std::string text;
    utf8::append(static_cast<char32_t>(codePoint), std::back_inserter(text));
    return text;
}

std::optional<unsigned long> numberOf(std::string_view digits, int base) {
    // More than eight digits give 0x110000, one above the highest code point, which utf8Of then
    // refuses. At most eight digits reach stoul, and even FFFFFFFF fits an unsigned long.
    if (digits.empty() || digits.size() > 8)
        return digits.empty() ? std::nullopt : std::optional<unsigned long>(0x110000);
    return std::stoul(std::string(digits), nullptr, base);
}

// One row of the table below. The rows must stay sorted by name in byte order, capitals before
// small letters, because characterNamed searches them by halves.
struct NamedCharacter {
    std::string_view name;
    char32_t codePoint;
};

// Python's html.entities.name2codepoint (HTML 4's 252 names, sorted), which normalize.py reads.
constexpr NamedCharacter namedCharacters[] = {
    {"AElig", 0xC6},     {"Aacute", 0xC1},    {"Acirc", 0xC2},    {"Agrave", 0xC0},
    {"Alpha", 0x391},    {"Aring", 0xC5},     {"Atilde", 0xC3},   {"Auml", 0xC4},
    {"Beta", 0x392},     {"Ccedil", 0xC7},    {"Chi", 0x3A7},     {"Dagger", 0x2021},
    {"Delta", 0x394},    {"ETH", 0xD0},       {"Eacute", 0xC9},   {"Ecirc", 0xCA},
    {"Egrave", 0xC8},    {"Epsilon", 0x395},  {"Eta", 0x397},     {"Euml", 0xCB},
    {"Gamma", 0x393},    {"Iacute", 0xCD},    {"Icirc", 0xCE},    {"Igrave", 0xCC},
    {"Iota", 0x399},     {"Iuml", 0xCF},      {"Kappa", 0x39A},   {"Lambda", 0x39B},
    {"Mu", 0x39C},       {"Ntilde", 0xD1},    {"Nu", 0x39D},      {"OElig", 0x152},
    {"Oacute", 0xD3},    {"Ocirc", 0xD4},     {"Ograve", 0xD2},   {"Omega", 0x3A9},
    {"Omicron", 0x39F},  {"Oslash", 0xD8},    {"Otilde", 0xD5},   {"Ouml", 0xD6},
    {"Phi", 0x3A6},      {"Pi", 0x3A0},       {"Prime", 0x2033},  {"Psi", 0x3A8},
    {"Rho", 0x3A1},      {"Scaron", 0x160},   {"Sigma", 0x3A3},   {"THORN", 0xDE},
    {"Tau", 0x3A4},      {"Theta", 0x398},    {"Uacute", 0xDA},   {"Ucirc", 0xDB},
    {"Ugrave", 0xD9},    {"Upsilon", 0x3A5},  {"Uuml", 0xDC},     {"Xi", 0x39E},
    {"Yacute", 0xDD},    {"Yuml", 0x178},     {"Zeta", 0x396},    {"aacute", 0xE1},
    {"acirc", 0xE2},     {"acute", 0xB4},     {"aelig", 0xE6},    {"agrave", 0xE0},
    {"alefsym", 0x2135}, {"alpha", 0x3B1},    {"amp", 0x26},      {"and", 0x2227},
    {"ang", 0x2220},     {"aring", 0xE5},     {"asymp", 0x2248},  {"atilde", 0xE3},
    {"auml", 0xE4},      {"bdquo", 0x201E},   {"beta", 0x3B2},    {"brvbar", 0xA6},
    {"bull", 0x2022},    {"cap", 0x2229},     {"ccedil", 0xE7},   {"cedil", 0xB8},
    {"cent", 0xA2},      {"chi", 0x3C7},      {"circ", 0x2C6},    {"clubs", 0x2663},
    {"cong", 0x2245},    {"copy", 0xA9},      {"crarr", 0x21B5},  {"cup", 0x222A},
    {"curren", 0xA4},    {"dArr", 0x21D3},    {"dagger", 0x2020}, {"darr", 0x2193},
    {"deg", 0xB0},       {"delta", 0x3B4},    {"diams", 0x2666},  {"divide", 0xF7},
    {"eacute", 0xE9},    {"ecirc", 0xEA},     {"egrave", 0xE8},   {"empty", 0x2205},
    {"emsp", 0x2003},    {"ensp", 0x2002},    {"epsilon", 0x3B5}, {"equiv", 0x2261},
    {"eta", 0x3B7},      {"eth", 0xF0},       {"euml", 0xEB},     {"euro", 0x20AC},
    {"exist", 0x2203},   {"fnof", 0x192},     {"forall", 0x2200}, {"frac12", 0xBD},
    {"frac14", 0xBC},    {"frac34", 0xBE},    {"frasl", 0x2044},  {"gamma", 0x3B3},
    {"ge", 0x2265},      {"gt", 0x3E},        {"hArr", 0x21D4},   {"harr", 0x2194},
    {"hearts", 0x2665},  {"hellip", 0x2026},  {"iacute", 0xED},   {"icirc", 0xEE},
    {"iexcl", 0xA1},     {"igrave", 0xEC},    {"image", 0x2111},  {"infin", 0x221E},
    {"int", 0x222B},     {"iota", 0x3B9},     {"iquest", 0xBF},   {"isin", 0x2208},
    {"iuml", 0xEF},      {"kappa", 0x3BA},    {"lArr", 0x21D0},   {"lambda", 0x3BB},
    {"lang", 0x2329},    {"laquo", 0xAB},     {"larr", 0x2190},   {"lceil", 0x2308},
    {"ldquo", 0x201C},   {"le", 0x2264},      {"lfloor", 0x230A}, {"lowast", 0x2217},
    {"loz", 0x25CA},     {"lrm", 0x200E},     {"lsaquo", 0x2039}, {"lsquo", 0x2018},
    {"lt", 0x3C},        {"macr", 0xAF},      {"mdash", 0x2014},  {"micro", 0xB5},
    {"middot", 0xB7},    {"minus", 0x2212},   {"mu", 0x3BC},      {"nabla", 0x2207},
    {"nbsp", 0xA0},      {"ndash", 0x2013},   {"ne", 0x2260},     {"ni", 0x220B},
    {"not", 0xAC},       {"notin", 0x2209},   {"nsub", 0x2284},   {"ntilde", 0xF1},
    {"nu", 0x3BD},       {"oacute", 0xF3},    {"ocirc", 0xF4},    {"oelig", 0x153},
    {"ograve", 0xF2},    {"oline", 0x203E},   {"omega", 0x3C9},   {"omicron", 0x3BF},
    {"oplus", 0x2295},   {"or", 0x2228},      {"ordf", 0xAA},     {"ordm", 0xBA},
    {"oslash", 0xF8},    {"otilde", 0xF5},    {"otimes", 0x2297}, {"ouml", 0xF6},
    {"para", 0xB6},      {"part", 0x2202},    {"permil", 0x2030}, {"perp", 0x22A5},
    {"phi", 0x3C6},      {"pi", 0x3C0},       {"piv", 0x3D6},     {"plusmn", 0xB1},
    {"pound", 0xA3},     {"prime", 0x2032},   {"prod", 0x220F},   {"prop", 0x221D},
    {"psi", 0x3C8},      {"quot", 0x22},      {"rArr", 0x21D2},   {"radic", 0x221A},
    {"rang", 0x232A},    {"raquo", 0xBB},     {"rarr", 0x2192},   {"rceil", 0x2309},
    {"rdquo", 0x201D},   {"real", 0x211C},    {"reg", 0xAE},      {"rfloor", 0x230B},
    {"rho", 0x3C1},      {"rlm", 0x200F},     {"rsaquo", 0x203A}, {"rsquo", 0x2019},
    {"sbquo", 0x201A},   {"scaron", 0x161},   {"sdot", 0x22C5},   {"sect", 0xA7},
    {"shy", 0xAD},       {"sigma", 0x3C3},    {"sigmaf", 0x3C2},  {"sim", 0x223C},
    {"spades", 0x2660},  {"sub", 0x2282},     {"sube", 0x2286},   {"sum", 0x2211},
    {"sup", 0x2283},     {"sup1", 0xB9},      {"sup2", 0xB2},     {"sup3", 0xB3},
    {"supe", 0x2287},    {"szlig", 0xDF},     {"tau", 0x3C4},     {"there4", 0x2234},
    {"theta", 0x3B8},    {"thetasym", 0x3D1}, {"thinsp", 0x2009}, {"thorn", 0xFE},
    {"tilde", 0x2DC},    {"times", 0xD7},     {"trade", 0x2122},  {"uArr", 0x21D1},
    {"uacute", 0xFA},    {"uarr", 0x2191},    {"ucirc", 0xFB},    {"ugrave", 0xF9},
    {"uml", 0xA8},       {"upsih", 0x3D2},    {"upsilon", 0x3C5}, {"uuml", 0xFC},
    {"weierp", 0x2118},  {"xi", 0x3BE},       {"yacute", 0xFD},   {"yen", 0xA5},
    {"yuml", 0xFF},      {"zeta", 0x3B6},     {"zwj", 0x200D},    {"zwnj", 0x200C}};

std::optional<std::string> characterNamed(std::string_view name) {
    const auto found = std::lower_bound(
        std::begin(namedCharacters), std::end(namedCharacters), name,
        [](const NamedCharacter& entry, std::string_view key) { return entry.name < key; });
    // The search gives the first name not below the one asked for, which may be another name or
    // the end of the table. Case counts: "Dagger" and "dagger" are two characters.
    if (found == std::end(namedCharacters) || found->name != name)
        return std::nullopt;
    return utf8Of(found->codePoint);
}

// html.unescape, for attribute values: numeric references with or without ";", and HTML 4's
// named ones with ";" (HTML 5 has more, and some without ";").
std::string unescaped(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] != '&') {
            text += value[i++];
            continue;
        }
        // `end` moves to the position after the reference; it is used only if a character was
        // found.
        std::size_t end = i + 1;
        std::optional<std::string> character;
        if (startsWithAt(value, end, "#")) {
            // Setting the bit 0x20 turns "X" into "x" and leaves "x" as it is, so one comparison
            // serves both.
            const bool hex = end + 1 < value.size() && (value[end + 1] | 0x20) == 'x';
            const std::size_t digits = end + 1 + (hex ? 1 : 0);
            end = digits;
            while (end < value.size() && (hex ? isHexDigit(value[end]) : isDigit(value[end])))
                ++end;
            // Zero, surrogates and numbers that are too large become U+FFFD. In "&#65;" the digits
            // are at 2 and 3, the number is 65, and `end` goes from 4 to 5 over the semicolon,
            // leaving "A".
            if (const auto number = numberOf(value.substr(digits, end - digits), hex ? 16 : 10))
                character = utf8Of(*number == 0 ? 0xFFFD : *number).value_or("\xEF\xBF\xBD");
            if (character && startsWithAt(value, end, ";"))
                ++end;
        } else {
            const std::size_t semicolon = value.find(';', end);
            if (semicolon != npos) {
                // The name is everything up to the next semicolon, however far off. In "a & b; c"
                // that is " b", which the table does not have, so the "&" stays.
                character = characterNamed(value.substr(end, semicolon - end));
                end = semicolon + 1;
            }
        }
        if (character) {
            text += *character;
            i = end;
        } else {
            // Only the "&" is copied, and the scan goes on right behind it, so a reference later
            // in the same value is still found.
            text += value[i++];
        }
    }
    return text;
}

// html.escape with quote=True.
std::string escaped(std::string_view value) {
    // Values are unescaped when read and escaped here when written, so `&#34;` and `&quot;` end in
    // one spelling. Going character by character keeps the "&" of an escape just written from
    // being escaped again.
    std::string text;
    for (const char c : value) {
        switch (c) {
        case '&':
            text += "&amp;";
            break;
        case '<':
            text += "&lt;";
            break;
        case '>':
            text += "&gt;";
            break;
        case '"':
            text += "&quot;";
            break;
        case '\'':
            text += "&#x27;";
            break;
        default:
            text += c;
        }
    }
    return text;
}

// Expects a name in small letters. The answer decides where whitespace is dropped around a tag;
// "br" is not in the list, since handleData treats it separately.
bool isBlockTag(std::string_view tag) {
    static constexpr std::string_view blocks[] = {
        "article",  "header", "aside",    "hgroup",   "blockquote", "hr",         "iframe",
        "body",     "li",     "map",      "button",   "object",     "canvas",     "ol",
        "caption",  "output", "col",      "p",        "colgroup",   "pre",        "dd",
        "progress", "div",    "section",  "dl",       "table",      "td",         "dt",
        "tbody",    "embed",  "textarea", "fieldset", "tfoot",      "figcaption", "th",
        "figure",   "thead",  "footer",   "tr",       "form",       "ul",         "h1",
        "h2",       "h3",     "h4",       "h5",       "h6",         "video",      "script",
        "style"};
    return std::find(std::begin(blocks), std::end(blocks), tag) != std::end(blocks);
}

struct Attribute {
    std::string name;
    // Empty when the attribute has no "=", which is different from an empty string: `disabled` and
    // `disabled=""` stay distinct in the output.
    std::optional<std::string> value;
    // Orders by name, then by value, with a missing value before a present one; handleStartTag
    // sorts by this.
    auto operator<=>(const Attribute&) const = default;
};

// Where the value of an attribute (`\s*=+\s*(value)`) ends, with the value's bounds, trying the
// ways Python's regular expression backtracks into: a quoted value needs its closing quote,
// and without one a shorter run of spaces or "=" before it leaves a bare value instead.
struct ValueMatch {
    // For a quoted value the bounds take in both quotes, which parseStartTag removes later.
    std::size_t valueBegin;
    std::size_t valueEnd;
};

std::optional<ValueMatch> matchValue(std::string_view text, std::size_t at) {
    const std::size_t equals = skipSpaces(text, at);
    std::size_t afterEquals = equals;
    while (afterEquals < text.size() && text[afterEquals] == '=')
        ++afterEquals;
    // Without an "=" there is no value, and the attribute is its name alone.
    if (afterEquals == equals)
        return std::nullopt;
    // A bare value runs to the next space or ">" and may be empty, as in `a=>`.
    const auto bareFrom = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && text[end] != '>' && spaceAt(text, end) == 0)
            ++end;
        return ValueMatch{from, end};
    };
    const std::size_t value = skipSpaces(text, afterEquals);
    if (value < text.size() && (text[value] == '\'' || text[value] == '"')) {
        // Only the same kind of quote closes the value, so the other kind may stand inside it.
        const std::size_t close = text.find(text[value], value + 1);
        if (close != npos)
            return ValueMatch{value, close + 1};
        // In `a= "b` the quote is at 3 and the space at 2: the value is empty at 2, and `"b` is
        // then read as the next attribute's name.
        if (value > afterEquals) // one space fewer: an empty bare value before the quote
            return ValueMatch{value - spaceBefore(text, value), value - spaceBefore(text, value)};
        // In `a=="b` the signs are at 1 and 2, so the bare value starts at 2 and is `="b`.
        if (afterEquals - equals >= 2) // one "=" fewer: the last "=" starts a bare value
            return bareFrom(afterEquals - 1);
        // A single "=" directly before an unclosed quote gives no value. The match then ends at
        // the name, which leaves the "=" for checkForWholeStartTag to see.
        return std::nullopt;
    }
    return bareFrom(value);
}

// `(?:\s|/(?!>))*`
std::size_t skipSpacesAndSlashes(std::string_view text, std::size_t at) {
    // A "/" directly before ">" is left in place, so that the caller can still recognise "/>" as
    // the end of the tag.
    for (;;) {
        if (const std::size_t length = spaceAt(text, at))
            at += length;
        else if (startsWithAt(text, at, "/") && !startsWithAt(text, at + 1, ">"))
            ++at;
        else
            return at;
    }
}

bool endsAttributeStart(std::string_view text, std::size_t at) {
    // There is no character before position 0 to look at. Elsewhere a closing quote is enough, so
    // in `a="1"b="2"` the second attribute begins without a space.
    if (at == 0)
        return false;
    const char before = text[at - 1];
    return before == '\'' || before == '"' || before == '/' || spaceBefore(text, at) > 0;
}

// One attribute from `at` (attrfind_tolerant): its name, its value and where it ends.
struct AttributeMatch {
    // The name and the value are views into the searched text, still in their original case and
    // with their references and quotes.
    std::string_view name;
    std::optional<std::string_view> value;
    // Lies behind the spaces and slashes that follow the attribute, so the next search can start
    // right there.
    std::size_t end;
};

// An empty result means that no attribute can begin at `at`, which ends the loops in parseStartTag
// and checkForWholeStartTag. A match takes at least one character, so those loops move forward.
std::optional<AttributeMatch> matchAttribute(std::string_view text, std::size_t at,
                                             bool spacesAfterValue) {
    if (at >= text.size() || !endsAttributeStart(text, at) || text[at] == '/' || text[at] == '>' ||
        spaceAt(text, at) > 0)
        return std::nullopt;
    // The first character is not tested for "=", so a stray one begins a name: `=a=b` is the name
    // "=a" with the value "b".
    std::size_t nameEnd = at + 1;
    while (nameEnd < text.size() && text[nameEnd] != '/' && text[nameEnd] != '=' &&
           text[nameEnd] != '>' && spaceAt(text, nameEnd) == 0)
        ++nameEnd;
    AttributeMatch match{text.substr(at, nameEnd - at), std::nullopt, nameEnd};
    if (const auto value = matchValue(text, nameEnd)) {
        match.value = text.substr(value->valueBegin, value->valueEnd - value->valueBegin);
        match.end = spacesAfterValue ? skipSpaces(text, value->valueEnd) : value->valueEnd;
    }
    match.end = skipSpacesAndSlashes(text, match.end);
    return match;
}

// `[a-zA-Z][^\t\n\r\f />\x00]*` from `at`, which holds a letter.
std::size_t tagNameEnd(std::string_view text, std::size_t at) {
    // A vertical tab is not among the ending characters and stays in the name, although spaceAt
    // counts it as a space.
    std::size_t end = at + 1;
    while (end < text.size() && std::string_view("\t\n\r\f />").find(text[end]) == npos &&
           text[end] != '\0')
        ++end;
    return end;
}

// Tokenizer and writer for one text. An object serves a single text, because its state is not
// reset between uses.
class Normalizer {
  public:
    void feed(std::string_view chunk) {
        raw_ += chunk;
        goAhead(false);
    }
    void close() { goAhead(true); }
    // Goes straight to the output, ahead of whatever still waits in raw_, and leaves the last tag
    // and token kind unchanged.
    void passThrough(std::string_view text) { output_ += text; }
    // Callable only on an object that is given up, since the result is moved out of it.
    std::string output() && { return std::move(output_); }

  private:
    // handleData asks only whether the last token was a start tag or an end tag; the other kinds
    // all mean that it was neither.
    enum class Last { startTag, endTag, data, comment, declaration, instruction, reference };

    void goAhead(bool end);
    // The parse methods take the position of a "<" in raw_ and return the position after the
    // token, or -1 when it is not complete yet.
    long parseStartTag(std::size_t i);
    long checkForWholeStartTag(std::size_t i);
    long parseEndTag(std::size_t i);
    long parseComment(std::size_t i);
    long parseInstruction(std::size_t i);
    long parseDeclaration(std::size_t i);
    long parseMarkedSection(std::size_t i);
    long parseBogusComment(std::size_t i);
    long parseUpToGreater(std::size_t i, std::string_view open, std::string_view close, Last kind);
    std::size_t findCdataEnd(std::size_t from) const;
    std::optional<std::size_t> matchCharacterReference(std::size_t i) const;
    std::optional<std::size_t> matchEntityReference(std::size_t i) const;

    void handleData(std::string_view data);
    void handleStartTag(const std::string& tag, std::vector<Attribute> attributes);
    void handleEndTag(const std::string& tag);
    void handleMarkup(std::string_view open, std::string_view text, std::string_view close,
                      Last kind);
    void handleCharacterReference(std::string_view name);
    void handleEntityReference(std::string_view name);
    void outputCharacter(const std::optional<std::string>& character, std::string_view fallback);

    // Text that was fed but not consumed yet; goAhead removes what it has used.
    std::string raw_;
    // "script" or "style" while inside such an element, else empty. While it is set, only the
    // matching end tag counts as markup.
    std::string cdataElement_;
    std::string output_;
    // Starts as if after a start tag, but with lastTag_ empty, so whitespace that opens the text
    // is not stripped as it is after a block tag.
    Last last_ = Last::startTag;
    // While it is set, text keeps its whitespace. It is a flag and not a depth, so the first
    // `</pre>` clears it.
    bool inPre_ = false;
    // Stays set through text and comments, so it is read together with last_ to know whether the
    // tag came directly before.
    std::string lastTag_;
};

// Consumes tokens from the front of raw_ until the text or a complete token runs out. `end` says
// that no more text will come, so what would otherwise wait is written as data.
void Normalizer::goAhead(bool end) {
    // A view into raw_ stays valid through the loop because the handle methods write to output_;
    // raw_ changes only after the loop.
    const std::string_view raw = raw_;
    std::size_t i = 0;
    const std::size_t n = raw.size();
    while (i < n) {
        std::size_t j = n;
        if (!cdataElement_.empty()) {
            // Inside a script or style element the text waits in raw_ until its end tag has
            // arrived.
            j = findCdataEnd(i);
            if (j == npos)
                break;
        } else if (const std::size_t next = raw.find_first_of("&<", i); next != npos) {
            j = next;
        }
        // The text in front of the markup goes out first, so last_ is already `data` when the
        // markup is handled.
        if (i < j)
            handleData(raw.substr(i, j - i));
        i = j;
        if (i == n)
            break;
        if (raw[i] == '<') {
            long k;
            if (i + 1 < n && isAsciiLetter(raw[i + 1]))
                k = parseStartTag(i);
            else if (startsWithAt(raw, i, "</"))
                k = parseEndTag(i);
            else if (startsWithAt(raw, i, "<!--"))
                k = parseComment(i);
            else if (startsWithAt(raw, i, "<?"))
                k = parseInstruction(i);
            else if (startsWithAt(raw, i, "<!"))
                k = parseDeclaration(i);
            else if (i + 1 < n) {
                // A "<" that starts no markup, as in "<3", is data by itself, and the scan goes on
                // behind it.
                handleData("<");
                k = static_cast<long>(i + 1);
            } else
                break;
            if (k < 0) {
                // More text may complete the token, so it stays in raw_ and is read again from its
                // "<" after the next feed.
                if (!end)
                    break;
                // At the end, unfinished markup becomes data: through the next ">", else up to the
                // next "<", else one character. For `<a b <i` the "<" at 5 is the stop, so "<a b "
                // is written and the loop goes on at "<i".
                std::size_t stop = raw.find('>', i + 1);
                if (stop == npos) {
                    stop = raw.find('<', i + 1);
                    if (stop == npos)
                        stop = i + 1;
                } else {
                    ++stop;
                }
                handleData(raw.substr(i, stop - i));
                k = static_cast<long>(stop);
            }
            i = static_cast<std::size_t>(k);
        } else if (startsWithAt(raw, i, "&#")) {
            if (const auto matchEnd = matchCharacterReference(i)) {
                // The match includes one character after the digits. For "&#65;x" it ends at 5,
                // the name is "65", and `i` moves to 5.
                handleCharacterReference(raw.substr(i + 2, *matchEnd - 1 - (i + 2)));
                // Only a semicolon belongs to the reference. Another ending character, such as the
                // space in "&#65 x", is left to be read as text.
                i = raw[*matchEnd - 1] == ';' ? *matchEnd : *matchEnd - 1;
                continue;
            }
            // With a semicolon further on this cannot be a reference still to be completed, so
            // "&#" is written as data. The loop stops in both cases, and the rest waits for the
            // next call or for the lines after the loop.
            if (raw.find(';', i) != npos) {
                handleData(raw.substr(i, 2));
                i += 2;
            }
            break;
        } else {
            if (const auto matchEnd = matchEntityReference(i)) {
                handleEntityReference(raw.substr(i + 1, *matchEnd - 1 - (i + 1)));
                i = raw[*matchEnd - 1] == ';' ? *matchEnd : *matchEnd - 1;
                continue;
            }
            // No match although a letter follows means that the name runs to the end of raw_, as
            // in "&am", and the next chunk may continue it.
            if (i + 1 < n && (isAsciiLetter(raw[i + 1]) || raw[i + 1] == '#')) {
                // At the very end an "&" with one letter after it is dropped: of "&a" only "a" is
                // written after the loop.
                if (end && n - i == 2)
                    ++i;
                break;
            }
            if (i + 1 < n) {
                // An "&" before a character that cannot begin a name, such as a space, is plain
                // data. An "&" that ends raw_ waits instead.
                handleData("&");
                ++i;
            } else {
                break;
            }
        }
    }
    // The last call writes what is left as data, except inside a script or style element that was
    // not closed.
    if (end && i < n && cdataElement_.empty()) {
        handleData(raw.substr(i));
        i = n;
    }
    // What was not consumed moves to the front, where the next chunk is appended to it.
    raw_.erase(0, i);
}

// Where `</\s*script\s*>` (or style), in any case, starts from `from`.
std::size_t Normalizer::findCdataEnd(std::size_t from) const {
    const std::string_view raw = raw_;
    // In `a</b></ SCRIPT >` the "</" at 1 is followed by another name and passed over, and 5 is
    // returned. Spaces around the name and its case do not matter.
    for (std::size_t at = raw.find("</", from); at != npos; at = raw.find("</", at + 1)) {
        const std::size_t name = skipSpaces(raw, at + 2);
        if (lowered(raw.substr(name, cdataElement_.size())) != cdataElement_)
            continue;
        const std::size_t close = skipSpaces(raw, name + cdataElement_.size());
        if (startsWithAt(raw, close, ">"))
            return at;
    }
    return npos;
}

// `&#(?:[0-9]+|[xX][0-9a-fA-F]+)[^0-9a-fA-F]`: the end of the match, its last character
// included.
std::optional<std::size_t> Normalizer::matchCharacterReference(std::size_t i) const {
    const std::string_view raw = raw_;
    std::size_t at = i + 2;
    const bool hex = at < raw.size() && (raw[at] == 'x' || raw[at] == 'X');
    if (hex)
        ++at;
    const std::size_t digits = at;
    while (at < raw.size() && (hex ? isHexDigit(raw[at]) : isDigit(raw[at])))
        ++at;
    // The ending character must be present and must not be a hexadecimal digit, even after decimal
    // digits, so "&#65a" is no match. At the end of raw_ it is still missing, and the reference
    // waits.
    if (at == digits || at >= raw.size() || isHexDigit(raw[at]))
        return std::nullopt;
    return at + 1;
}

// `&([a-zA-Z][-.a-zA-Z0-9]*)[^a-zA-Z0-9]`; at the end of the text the expression backtracks
// to a "-" or "." inside the name, which then ends the match.
std::optional<std::size_t> Normalizer::matchEntityReference(std::size_t i) const {
    const std::string_view raw = raw_;
    if (i + 1 >= raw.size() || !isAsciiLetter(raw[i + 1]))
        return std::nullopt;
    std::size_t at = i + 2;
    while (at < raw.size() && (isAsciiAlnum(raw[at]) || raw[at] == '-' || raw[at] == '.'))
        ++at;
    // The loop stopped at a character that cannot belong to a name, so that character is the one
    // that ends the match.
    if (at < raw.size())
        return at + 1;
    // In "&a-b" the text ends at 4. Going back, the "-" at 2 ends the match, 3 is returned, and
    // the caller reads the name "a" and goes on at the "-".
    for (std::size_t back = raw.size() - 1; back > i + 1; --back)
        if (raw[back] == '-' || raw[back] == '.')
            return back + 1;
    return std::nullopt;
}

long Normalizer::parseStartTag(std::size_t i) {
    // The tag is read twice: first to find out whether it is complete and where it ends, then to
    // collect its attributes.
    const long end = checkForWholeStartTag(i);
    if (end < 0)
        return end;
    const auto endPosition = static_cast<std::size_t>(end);
    const std::string_view raw = raw_;
    const std::size_t nameEnd = tagNameEnd(raw, i + 1);
    const std::string tag = lowered(raw.substr(i + 1, nameEnd - i - 1));
    std::size_t k = skipSpacesAndSlashes(raw, nameEnd);
    std::vector<Attribute> attributes;
    while (k < endPosition) {
        const auto attribute = matchAttribute(raw, k, false);
        if (!attribute)
            break;
        std::optional<std::string> value;
        if (attribute->value) {
            std::string_view text = *attribute->value;
            // Quotes go only when both ends carry the same one. A bare value that merely begins
            // with "=" or holds a quote inside stays as it is.
            if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
                text.back() == text.front())
                text = text.substr(1, text.size() - 2);
            value = unescaped(text);
        }
        attributes.push_back({lowered(attribute->name), value});
        k = attribute->end;
    }
    // After the attributes only the tag's end should be left. Anything else turns the whole tag
    // into data.
    const std::string_view rest = strip(raw.substr(k, endPosition - k));
    if (rest != ">" && rest != "/>") {
        handleData(raw.substr(i, endPosition - i));
        return end;
    }
    handleStartTag(tag, std::move(attributes));
    // A tag ending in "/>" is written like a plain start tag, so `<br/>` and `<br>` look the same.
    // It counts as an end tag for the text after it, and it opens no script or style element.
    if (rest == "/>") {
        lastTag_ = tag;
        last_ = Last::endTag;
    } else if (tag == "script" || tag == "style") {
        // From here on goAhead looks for this element's end tag and for nothing else.
        cdataElement_ = tag;
    }
    return end;
}

// locatestarttagend_tolerant and what follows its match.
long Normalizer::checkForWholeStartTag(std::size_t i) {
    const std::string_view raw = raw_;
    std::size_t j = tagNameEnd(raw, i + 1);
    // Right after the name even the "/" of "/>" is skipped: in `<br/>` the scan reaches the ">" at
    // 4 and returns 5.
    while (j < raw.size() && (raw[j] == '/' || spaceAt(raw, j) > 0))
        j += raw[j] == '/' ? 1 : spaceAt(raw, j);
    while (const auto attribute = matchAttribute(raw, j, true))
        j = attribute->end;
    j = skipSpaces(raw, j);
    // The text ended inside the tag, so there is nothing to decide yet.
    if (j >= raw.size())
        return -1;
    const char next = raw[j];
    if (next == '>')
        return static_cast<long>(j + 1);
    // An attribute's match stops before a "/" only when ">" follows, as in `<a b/>`.
    if (next == '/') {
        if (startsWithAt(raw, j, "/>"))
            return static_cast<long>(j + 2);
        return -1;
    }
    // The chunks end at the first ">", even inside quotes. `<a b="c>d">` first arrives as `<a
    // b="c>`, the scan stops at the "=", and the tag waits until the next chunk brings the closing
    // quote.
    if (isAsciiLetter(next) || next == '=' || next == '/')
        return -1;
    return static_cast<long>(j > i ? j : i + 1);
}

long Normalizer::parseEndTag(std::size_t i) {
    const std::string_view raw = raw_;
    const std::size_t greater = raw.find('>', i + 1);
    // An end tag without its ">" is incomplete, whatever its name looks like.
    if (greater == npos)
        return -1;
    const std::size_t afterGreater = greater + 1;
    // endtagfind: `</\s*([a-zA-Z][-.a-zA-Z0-9:_]*)\s*>`
    const std::size_t name = skipSpaces(raw, i + 2);
    std::size_t nameEnd = name;
    if (name < raw.size() && isAsciiLetter(raw[name])) {
        nameEnd = name + 1;
        while (nameEnd < raw.size() &&
               (isAsciiAlnum(raw[nameEnd]) || std::string_view("-.:_").find(raw[nameEnd]) != npos))
            ++nameEnd;
    }
    const std::size_t close = skipSpaces(raw, nameEnd);
    if (nameEnd == name || !startsWithAt(raw, close, ">")) {
        // Inside a script or style element an end tag that is not well formed is part of the
        // element's text.
        if (!cdataElement_.empty()) {
            handleData(raw.substr(i, afterGreater - i));
            return static_cast<long>(afterGreater);
        }
        if (i + 2 >= raw.size() || !isAsciiLetter(raw[i + 2])) {
            // `</>` disappears without output; other forms without a letter directly after "</"
            // become a comment, as `</3>` becomes `<!--3-->`.
            if (startsWithAt(raw, i, "</>"))
                return static_cast<long>(i + 3);
            return parseBogusComment(i);
        }
        const std::size_t tagEnd = tagNameEnd(raw, i + 2);
        const std::string tag = lowered(raw.substr(i + 2, tagEnd - i - 2));
        // Whatever stands between the name and the ">" is dropped: `</a b>` is handled as the end
        // of "a", and 6 is returned.
        const std::size_t found = raw.find('>', skipSpacesAndSlashes(raw, tagEnd));
        handleEndTag(tag);
        return found == npos ? 0 : static_cast<long>(found + 1);
    }
    const std::string element = lowered(raw.substr(name, nameEnd - name));
    if (!cdataElement_.empty() && element != cdataElement_) {
        handleData(raw.substr(i, close + 1 - i));
        return static_cast<long>(close + 1);
    }
    handleEndTag(element);
    // Leaving the element lets "<" and "&" be read as markup again.
    cdataElement_.clear();
    return static_cast<long>(close + 1);
}

// `--\s*>` ends a comment.
long Normalizer::parseComment(std::size_t i) {
    const std::string_view raw = raw_;
    // The search starts behind the opening and advances by one, so overlapping dashes are tried
    // too. In `<!--a--->` the pair at 5 is followed by "-", the pair at 6 by ">", and the
    // comment's text is "a-".
    for (std::size_t at = raw.find("--", i + 4); at != npos; at = raw.find("--", at + 1)) {
        const std::size_t close = skipSpaces(raw, at + 2);
        if (startsWithAt(raw, close, ">")) {
            handleMarkup("<!--", raw.substr(i + 4, at - i - 4), "-->", Last::comment);
            return static_cast<long>(close + 1);
        }
    }
    return -1;
}

long Normalizer::parseInstruction(std::size_t i) {
    // The text runs up to the ">", so a closing "?" is part of it and comes out unchanged.
    return parseUpToGreater(i, "<?", ">", Last::instruction);
}

long Normalizer::parseDeclaration(std::size_t i) {
    const std::string_view raw = raw_;
    // "<!--" and "<![" must be tested before the general case, which would turn both into comments
    // that end at the first ">".
    if (startsWithAt(raw, i, "<!--"))
        return parseComment(i);
    if (startsWithAt(raw, i, "<!["))
        return parseMarkedSection(i);
    // The word is matched in any case, but the declaration is written with the letters it had.
    if (lowered(raw.substr(i, 9)) == "<!doctype") {
        const std::size_t close = raw.find('>', i + 9);
        if (close == npos)
            return -1;
        handleMarkup("<!", raw.substr(i + 2, close - i - 2), ">", Last::declaration);
        return static_cast<long>(close + 1);
    }
    // Any other declaration is rewritten as a comment: `<!x>` becomes `<!--x-->`.
    return parseBogusComment(i);
}

// "<![CDATA[" and its kin; the suite's chunking passes a one-line CDATA section by itself.
long Normalizer::parseMarkedSection(std::size_t i) {
    const std::string_view raw = raw_;
    const std::size_t name = i + 3;
    if (name >= raw.size())
        return -1;
    std::size_t nameEnd = name;
    if (isAsciiLetter(raw[name])) {
        nameEnd = name + 1;
        while (nameEnd < raw.size() &&
               (isAsciiAlnum(raw[nameEnd]) || std::string_view("-_.").find(raw[nameEnd]) != npos))
            ++nameEnd;
    }
    if (nameEnd == name) {
        // Without a letter after "<![" only the "<" is consumed, as data, and the rest is read as
        // ordinary text.
        handleData("<");
        return static_cast<long>(i + 1);
    }
    // The text ends with the name, which may go on in the next chunk.
    if (skipSpaces(raw, nameEnd) == raw.size())
        return -1;
    const std::string section = lowered(raw.substr(name, nameEnd - name));
    const bool standard = section == "temp" || section == "cdata" || section == "ignore" ||
                          section == "include" || section == "rcdata";
    // These three names end with one bracket before the ">", the five above with two.
    const bool office = section == "if" || section == "else" || section == "endif";
    if (!standard && !office) {
        handleData("<");
        return static_cast<long>(i + 1);
    }
    // `]\s*]\s*>` or `]\s*>`
    for (std::size_t at = raw.find(']', name); at != npos; at = raw.find(']', at + 1)) {
        std::size_t close = skipSpaces(raw, at + 1);
        if (standard) {
            if (!startsWithAt(raw, close, "]"))
                continue;
            close = skipSpaces(raw, close + 1);
        }
        if (startsWithAt(raw, close, ">")) {
            // The brackets are not written. In `<![if x]>` the name starts at 3 and the bracket is
            // at 7, so the output is `<!if x>`.
            handleMarkup("<!", raw.substr(name, at - name), ">", Last::declaration);
            return static_cast<long>(close + 1);
        }
    }
    return -1;
}

long Normalizer::parseBogusComment(std::size_t i) {
    return parseUpToGreater(i, "<!--", "-->", Last::comment);
}

// Two opening characters, text up to the next ">", written between `open` and `close`.
long Normalizer::parseUpToGreater(std::size_t i, std::string_view open, std::string_view close,
                                  Last kind) {
    const std::string_view raw = raw_;
    const std::size_t greater = raw.find('>', i + 2);
    if (greater == npos)
        return -1;
    handleMarkup(open, raw.substr(i + 2, greater - i - 2), close, kind);
    return static_cast<long>(greater + 1);
}

void Normalizer::handleData(std::string_view data) {
    const bool afterTag = last_ == Last::endTag || last_ == Last::startTag;
    const bool afterBlockTag = afterTag && isBlockTag(lastTag_);
    // Line feeds directly after `<br>` are dropped, even inside `pre`. Data made only of line
    // feeds has no other character to find, and the minimum then leaves it empty.
    if (afterTag && lastTag_ == "br")
        data = data.substr(std::min(data.find_first_not_of('\n'), data.size()));
    std::string text;
    if (inPre_) {
        text = data;
    } else {
        for (std::size_t at = 0; at < data.size();) {
            // A run of whitespace of any length or kind becomes one space.
            if (spaceAt(data, at) > 0) {
                text += ' ';
                at = skipSpaces(data, at);
            } else {
                text += data[at++];
            }
        }
    }
    std::string_view kept = text;
    // After a block's start tag only the left side is stripped, since inline markup may follow the
    // text; space before a block tag is removed when that tag is written. After a block's end tag
    // both sides go, so a line feed between two paragraphs vanishes.
    if (afterBlockTag && !inPre_)
        kept = last_ == Last::startTag ? stripLeft(kept) : strip(kept);
    output_ += kept;
    // Set even when nothing was kept, so the next piece of text is not stripped as though it
    // followed the tag.
    last_ = Last::data;
}

void Normalizer::handleStartTag(const std::string& tag, std::vector<Attribute> attributes) {
    if (tag == "pre")
        inPre_ = true;
    // Whitespace before a block tag was already written with the text before it, so it is cut from
    // the end of the output.
    if (isBlockTag(tag))
        output_.resize(stripRight(output_).size());
    output_ += "<" + tag;
    // Sorting makes the order in the source irrelevant: `title` before `href` comes out as `href`
    // before `title`. Repeated attributes are kept.
    std::sort(attributes.begin(), attributes.end());
    for (const Attribute& attribute : attributes) {
        output_ += " " + attribute.name;
        if (attribute.value)
            output_ += "=\"" + escaped(*attribute.value) + "\"";
    }
    output_ += ">";
    lastTag_ = tag;
    last_ = Last::startTag;
}

void Normalizer::handleEndTag(const std::string& tag) {
    // The branches exclude each other on purpose: "pre" is a block tag too, but the whitespace
    // before its end tag is content and must stay.
    if (tag == "pre")
        inPre_ = false;
    else if (isBlockTag(tag))
        output_.resize(stripRight(output_).size());
    output_ += "</" + tag + ">";
    lastTag_ = tag;
    last_ = Last::endTag;
}

void Normalizer::handleMarkup(std::string_view open, std::string_view text, std::string_view close,
                              Last kind) {
    output_ += open;
    output_ += text;
    output_ += close;
    // The kind is not a tag, so text after a comment or declaration keeps one leading space even
    // within a block.
    last_ = kind;
}

void Normalizer::handleCharacterReference(std::string_view name) {
    std::optional<std::string> character;
    const bool hex = name.starts_with("x");
    const std::string_view digits = hex ? name.substr(1) : name;
    // numberOf relies on stoul, which would accept a number followed by other characters, so the
    // digits are checked as a whole first.
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(),
                                       [&](char c) { return hex ? isHexDigit(c) : isDigit(c); }))
        if (const auto number = numberOf(digits, hex ? 16 : 10))
            character = utf8Of(*number);
    // Unlike in attribute values, a number that is no code point is not replaced by U+FFFD but
    // written from its name.
    outputCharacter(character, "&" + std::string(name) + ";");
    last_ = Last::reference;
}

void Normalizer::handleEntityReference(std::string_view name) {
    // An unknown name is written back with a semicolon even if the source had none: "&foo x"
    // becomes "&foo; x".
    outputCharacter(characterNamed(name), "&" + std::string(name) + ";");
    last_ = Last::reference;
}

void Normalizer::outputCharacter(const std::optional<std::string>& character,
                                 std::string_view fallback) {
    // The four characters that matter in markup stay escaped, so `&#60;` and `&lt;` both give
    // `&lt;`. Others are written as UTF-8, which makes `&copy;` equal to the character itself.
    if (!character)
        output_ += fallback;
    else if (*character == "<")
        output_ += "&lt;";
    else if (*character == ">")
        output_ += "&gt;";
    else if (*character == "&")
        output_ += "&amp;";
    else if (*character == "\"")
        output_ += "&quot;";
    else
        output_ += *character;
}

// The suite's chunks: `<![CDATA[.*?]]>` on one line, `<[^>]*>` or `[^<]+`; a "<" that starts
// none of them is skipped, as re.finditer skips it. Every chunk that starts with "<![CDATA"
// passes as it is, whichever of the patterns matched it.
std::vector<std::string_view> chunksOf(std::string_view html) {
    // The chunks are views into `html`, which must outlive them.
    std::vector<std::string_view> chunks;
    for (std::size_t at = 0; at < html.size();) {
        std::size_t end = at;
        if (html[at] != '<') {
            // Without another "<" the text chunk runs to the end.
            end = std::min(html.find('<', at), html.size());
        } else if (const std::size_t close = html.find("]]>", at + 9);
                   html.substr(at).starts_with("<![CDATA[") && close != npos &&
                   html.substr(at, close - at).find('\n') == npos) {
            end = close + 3;
        } else if (const std::size_t greater = html.find('>', at); greater != npos) {
            // The chunk ends at the first ">", even one inside a quoted value; the Normalizer
            // joins such pieces again.
            end = greater + 1;
        } else {
            // No ">" follows this "<", so it is left out: "1 < 2" gives the chunks "1 " and " 2".
            ++at;
            continue;
        }
        chunks.push_back(html.substr(at, end - at));
        at = end;
    }
    return chunks;
}

} // namespace

// For example, `<P CLASS="a" >x  y</P>` becomes `<p class="a">x y</p>`: names in small letters,
// the space before ">" gone, and the run of spaces reduced to one.
std::string normalizeHtml(std::string_view html) {
    Normalizer normalizer;
    for (const std::string_view chunk : chunksOf(html)) {
        if (chunk.starts_with("<![CDATA"))
            normalizer.passThrough(chunk);
        else
            normalizer.feed(chunk);
    }
    // Writes the unfinished markup still held back; without it a text ending in "&amp" would lose
    // its end.
    normalizer.close();
    return std::move(normalizer).output();
}

} // namespace velmora::testing
