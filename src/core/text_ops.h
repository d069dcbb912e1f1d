// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small byte-string operations shared by the names, the texts and the logs.
namespace velmora {

// Removes every occurrence of `needle` in one left-to-right pass: an occurrence that only
// the removal brings together stays ("a.m.mdd" without ".md" is "a.md").
std::string removeAll(std::string_view text, std::string_view needle);

// The items with `separator` between each two.
std::string joined(const std::vector<std::string>& items, std::string_view separator);

// `c` in lower case when it is an ASCII capital letter, else unchanged: no locale, so a byte
// of a UTF-8 sequence is never touched.
constexpr char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when both texts are the same but for the case of ASCII letters, whatever the locale.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace velmora
