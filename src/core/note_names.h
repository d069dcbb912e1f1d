// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The names the site gives a note and its folder: the page file, the index heading and the
// site's title.
namespace velmora {

// The page file name of a note: "Hello World.md" gives "hello-world.html".
std::string slugFor(std::string_view file);
// slugFor written over `slug`, whose storage is reused: for a pass over every note's name.
void writeSlugFor(std::string_view file, std::string& slug);

// The name of the folder `path` names, read as a directory path: empty segments skipped,
// "." and ".." resolved as in a URI path, the last remaining segment kept as written.
// "/Users/ann/Notes/" gives "Notes", "/Users/ann/Notes/.." gives "ann".
// Throws std::invalid_argument when no segment remains (the root folder).
std::string folderNameOf(std::string_view path);

// Whether a bare file name is a note's: it ends in ".md", case-sensitively. The folder's
// listing, the watchers' reports and a dropped file all go by it.
bool isNoteName(std::string_view name);

// The heading a note gets in the index: its file name with every ".md" removed.
std::string noteTitleFor(std::string_view file);

} // namespace velmora
