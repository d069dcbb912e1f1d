// SPDX-License-Identifier: MIT
#include "site_text.h"

#include <iterator>
#include <utf8.h>

#include "note_names.h"
#include "text_ops.h"
#include "utf8_check.h"

namespace velmora {
namespace {

// Pages and the index open the same way, up to their <body> line; only the indentation of
// the source text differs.
void appendDocumentStart(std::string& document, std::string_view indent, std::string_view title) {
    const auto line = [&](std::string_view extraIndent, std::string_view text) {
        document += indent;
        document += extraIndent;
        document += text;
    };
    line("", "<!DOCTYPE html>\n");
    line("", "<html>\n");
    line("", "<head>\n");
    line("  ", "<meta charset=\"UTF-8\">\n");
    line("  ", "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n");
    line("  ", "<link rel=\"stylesheet\" href=\"");
    document += stylesheetUrl;
    document += "\">\n";
    line("  ", "<title>");
    document += title;
    document += "</title>\n";
    line("", "</head>\n");
    line("", "<body>\n");
}

// Pages and the index end alike too, their last line left with the indentation alone.
void appendDocumentEnd(std::string& document, std::string_view indent) {
    for (const std::string_view text : {"</body>\n", "</html>\n", ""}) {
        document += indent;
        document += text;
    }
}

const char* htmlEntityFor(char c) {
    return c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
}

// Appends `text` with each of the characters in `special` written as its entity; the runs
// between them are copied whole.
void appendWithEntities(std::string& out, std::string_view text, std::string_view special) {
    for (;;) {
        const std::size_t at = text.find_first_of(special);
        out.append(text.substr(0, at));
        if (at == std::string_view::npos)
            return;
        out += htmlEntityFor(text[at]);
        text.remove_prefix(at + 1);
    }
}

void appendEscapedHtml(std::string& out, std::string_view text) {
    appendWithEntities(out, text, "&<>");
}

// A name as text of the page: a file name need not be UTF-8, and one that is (nearly all)
// is escaped as it is, without a copy made valid first.
void appendNameAsText(std::string& out, std::string_view name) {
    if (firstInvalidUtf8(name) == std::string_view::npos)
        appendEscapedHtml(out, name);
    else
        appendEscapedHtml(out, replaceInvalidUtf8(name));
}

// An excerpt keeps a "<" that no ">" follows (a draft's "<!--", say); written as it is, the
// browser would read the rest of the index as the inside of that tag or comment.
void appendExcerpt(std::string& entry, std::string_view excerpt) {
    appendWithEntities(entry, excerpt, "<");
}

} // namespace

std::string replaceInvalidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    return valid;
}

std::string escapeHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    appendEscapedHtml(escaped, text);
    return escaped;
}

void appendPageStart(std::string& page, std::string_view slug) {
    appendDocumentStart(page, "        ", removeAll(slug, ".html"));
    page += "          <a href=\"/\" style=\"margin-top: 20px;\">Home</a>\n"
            "          ";
}

void appendPageEnd(std::string& page) {
    page += "\n"
            "          <a href=\"/\" style=\"margin-top: 20px;\">Home</a>\n";
    appendDocumentEnd(page, "        ");
}

std::string indexEntryFor(std::string_view file, std::string_view excerpt) {
    const std::string title = noteTitleFor(file);
    const std::string slug = slugFor(file);
    // Room for the fixed text and everything unescaped: nearly every entry fits at once.
    std::string entry;
    entry.reserve(128 + title.size() + excerpt.size() + slug.size());
    entry += "    <h2>";
    appendNameAsText(entry, title);
    entry += "</h2>\n    <p>";
    appendExcerpt(entry, excerpt);
    entry += "</p>\n    <a href=\"/pages/";
    entry += slug;
    entry += "\">Read more</a>\n"
             "    <br>\n"
             "    <br>\n"
             "    <hr>\n"
             "    ";
    return entry;
}

std::string siteTitleOf(std::string_view sitePath) {
    return removeAll(folderNameOf(sitePath), " site");
}

IndexPage::IndexPage(std::string_view siteTitle, std::vector<std::string_view> entries)
    : entries_(std::move(entries)) {
    std::string title;
    appendNameAsText(title, siteTitle);
    appendDocumentStart(opening_, "    ", title);
    opening_ += "      <h1>";
    opening_ += title;
    opening_ += "</h1>\n      ";
    closing_ += "\n";
    appendDocumentEnd(closing_, "    ");
}

// `add` takes each piece in order, and whether it is an entry.
template <class Add> void IndexPage::forEachPiece(Add&& add) const {
    add(std::string_view(opening_), false);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i > 0)
            add(std::string_view("\n"), false);
        add(entries_[i], true);
    }
    add(std::string_view(closing_), false);
}

std::vector<std::string_view> IndexPage::pieces() const {
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * entries_.size() + 2);
    forEachPiece([&](std::string_view piece, bool) { pieces.push_back(piece); });
    return pieces;
}

std::vector<std::size_t> IndexPage::entryOffsets() const {
    std::vector<std::size_t> offsets;
    offsets.reserve(entries_.size());
    std::size_t offset = 0;
    forEachPiece([&](std::string_view piece, bool isEntry) {
        if (isEntry)
            offsets.push_back(offset);
        offset += piece.size();
    });
    return offsets;
}

std::string IndexPage::text() const {
    std::size_t size = 0;
    forEachPiece([&](std::string_view piece, bool) { size += piece.size(); });
    std::string page;
    page.reserve(size);
    forEachPiece([&](std::string_view piece, bool) { page += piece; });
    return page;
}

} // namespace velmora
