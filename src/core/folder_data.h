// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What the window knows about the chosen notes folder and the site made from it.
// Paths are kept exactly as typed or picked, never normalised.
struct FolderData {
    std::string markdownFolder;
    std::string siteFolder;
    std::vector<std::string> markdownFiles;
    std::string siteName;
};

// The immediate entries of `folder` that are regular files (after following links) and
// whose path ends in ".md", case-sensitively, in the order the system lists them.
// Each path is `folder + "/" + name`. Throws FileError when the folder cannot be read.
std::vector<std::string> listMarkdownFiles(const std::string& folder);

// The names alone of the files listMarkdownFiles finds, in the same order. With `links`, the
// names of those that are symbolic links go there too.
std::vector<std::string> listMarkdownNames(const std::string& folder,
                                           std::vector<std::string>* links = nullptr);

// Calls `visit` with the name of each file listMarkdownNames finds, in the same order, valid for
// that call only, and, `withLinks`, whether it is a symbolic link (otherwise false: some file
// systems tell it only at the cost of a look at each file).
void forEachMarkdownName(const std::string& folder,
                         const std::function<void(std::string_view name, bool isLink)>& visit,
                         bool withLinks = false);

// Whether listMarkdownNames would find `name` in `folder` now, with no look at the other names.
bool isMarkdownNameIn(const std::string& folder, std::string_view name);

// The names listMarkdownNames finds when they are not `last`, name for name in the same order;
// nothing when they are. An editor's save by rename makes the folder list again, and nearly
// always as it was: compared as they are read, the names of a hundred thousand notes cost no
// string each.
std::optional<std::vector<std::string>> markdownNamesUnlike(const std::string& folder,
                                                            const std::vector<std::string>& last,
                                                            std::vector<std::string>* links);

// Rebuilds data.markdownFiles from data.markdownFolder, logging as the window expects.
// Returns true when a folder was listed (the caller then tells its listeners), false when
// there was no folder to list (the list is then empty). On failure it throws and leaves
// the previous list in place.
bool loadMarkdownFiles(FolderData& data);

} // namespace velmora
