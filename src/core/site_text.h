// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The title of the index page of the site folder at `sitePath`: the folder's name without any
// " site".
std::string siteTitleOf(std::string_view sitePath);

// The index page: its opening with the site's title and heading, the entries in list order with
// a line feed between each two, and its closing; the title's bytes that are not UTF-8 are shown
// as U+FFFD. The one place the page is put together, for Generate Site and the live site alike.
// The entries are viewed, not copied, and must outlive the page: the index is the one text of a
// site that grows with the number of notes, and in pieces it is written as it stands.
class IndexPage {
  public:
    IndexPage(std::string_view siteTitle, std::vector<std::string_view> entries);
    // The pieces view the page's own opening and closing, which a copy or move would not carry.
    IndexPage(const IndexPage&) = delete;
    IndexPage& operator=(const IndexPage&) = delete;

    // The pieces whose concatenation is the page, in order, for writing without joining them.
    std::vector<std::string_view> pieces() const;
    // The page as one text.
    std::string text() const;
    // Where each entry begins in text(), in the order given.
    std::vector<std::size_t> entryOffsets() const;

  private:
    template <class Add> void forEachPiece(Add&& add) const;

    std::string opening_;
    std::string closing_;
    std::vector<std::string_view> entries_;
};

} // namespace velmora
