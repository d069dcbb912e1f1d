// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The texts of the generated files: pure functions of their inputs, with no file work.
namespace velmora {

// `text` with each sequence that is not UTF-8 written as U+FFFD, as a browser shows it; valid
// text comes back unchanged. File names on Linux are bytes, and a page declares UTF-8.
std::string replaceInvalidUtf8(std::string_view text);

// Escapes "&", "<" and ">" so that a name shows as written inside HTML text.
std::string escapeHtml(std::string_view text);

// Every generated file links to this stylesheet; the browser fetches it, Velmora never does.
inline constexpr std::string_view stylesheetUrl = "https://cdn.simplecss.org/simple.min.css";

// The text of one page file before and after its body, which ends with a line feed: the body
// is rendered straight into the page between the two.
void appendPageStart(std::string& page, std::string_view slug);
void appendPageEnd(std::string& page);

// One entry of the index page for a note whose excerpt is already known. The heading is the
// note's name with bytes that are not UTF-8 shown as U+FFFD; a "<" left in the excerpt is
// written as "&lt;", so no note can turn the rest of the index into markup.
std::string indexEntryFor(std::string_view file, std::string_view excerpt);

// The complete text of the index page around its joined entries; the title's bytes that are
// not UTF-8 are shown as U+FFFD.
std::string indexPageFor(std::string_view siteTitle, std::string_view entries);

// The index page of the site folder at `sitePath`: its title is the folder's name without
// any " site".
std::string indexPageForSite(std::string_view sitePath, std::string_view entries);

// The same page around entries joined straight into it: appendIndexStart, the entries joined
// by line feeds, appendIndexEnd make what indexPageForSite makes.
void appendIndexStart(std::string& page, std::string_view sitePath);
void appendIndexEnd(std::string& page);

} // namespace velmora
