#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Removes every occurrence of `needle` in one left-to-right pass: an occurrence that only
// the removal brings together stays ("a.m.mdd" without ".md" is "a.md").
std::string removeAll(std::string_view text, std::string_view needle);

// The offset of the first byte of `text` that does not begin a valid UTF-8 sequence, or
// std::string_view::npos when all of it is valid. Runs of ASCII are skipped eight bytes at a
// time: notes are mostly ASCII, and a byte-by-byte check cost as much as reading them.
std::size_t firstInvalidUtf8(std::string_view text);

// The items with `separator` between each two.
std::string joined(const std::vector<std::string>& items, std::string_view separator);

// The last segment of a "/"-separated path, as written.
std::string_view fileNameOf(std::string_view path);

// The page file name of a note: "Hello World.md" gives "hello-world.html".
std::string slugFor(std::string_view file);

// The name of the folder `path` names, read as a directory path: empty segments skipped,
// "." and ".." resolved as in a URI path, the last remaining segment kept as written.
// "/Users/ann/Notes/" gives "Notes", "/Users/ann/Notes/.." gives "ann".
// Throws std::invalid_argument when no segment remains (the root folder).
std::string folderNameOf(std::string_view path);

// The heading a note gets in the index: its file name with every ".md" removed.
std::string noteTitleFor(std::string_view file);

// `text` with each sequence that is not UTF-8 written as U+FFFD, as a browser shows it; valid
// text comes back unchanged. File names on Linux are bytes, and a page declares UTF-8.
std::string replaceInvalidUtf8(std::string_view text);

// Escapes "&", "<" and ">" so that a name shows as written inside HTML text.
std::string escapeHtml(std::string_view text);

// The plain-text excerpt of rendered HTML shown under a note's heading in the index:
// tags removed, whitespace collapsed and trimmed, cut after 200 UTF-16 code units.
// `html` must be valid UTF-8, as renderMarkdown makes it from a checked note.
std::string excerptOf(std::string_view html);

} // namespace velmora
