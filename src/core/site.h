#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "folder_data.h"

namespace velmora {

// Creates the site folder and its "pages" folder inside data.markdownFolder, removes the
// temporary files an interrupted run left in them, records them in `data`, calls `changed`
// and returns the site folder's path.
std::string createSiteFolder(FolderData& data, const std::function<void()>& changed = {});

// Told after each page file is complete: how many are written so far, of how many.
using PagesWritten = std::function<void(std::size_t written, std::size_t total)>;

// Writes one page per note (slug i belongs to files[i]) and returns each note's excerpt,
// taken from the same read and render. Returns nothing and writes nothing when the pages
// folder is missing. `progress`, when given, hears of every page once it is written.
std::vector<std::string> createSlugFiles(const std::vector<std::string>& files,
                                         const std::vector<std::string>& slugs,
                                         const std::string& sitePath,
                                         const PagesWritten& progress = {});

// Writes index.html. `excerpts` may come from createSlugFiles; when it does not hold one
// excerpt per file, every note is read and rendered again.
void createIndexFile(const std::vector<std::string>& files, const std::string& sitePath,
                     std::span<const std::string> excerpts = {});

// What a run of the generate sequence tells the person who started it.
struct GenerateOutcome {
    std::string message; // "Generated 2 URLs" or "No markdown files to process."
    bool siteBuilt = false;
};

// The "Generate Site" sequence over the files listed last. `siteFolderChanged` is called
// once the site folder is recorded in `data`, `progress` after every page written. Failures
// are thrown (FileError, or std::invalid_argument for a folder without a name); work done
// before them stays.
GenerateOutcome generateSite(FolderData& data, const std::function<void()>& siteFolderChanged = {},
                             const PagesWritten& progress = {});

} // namespace velmora
