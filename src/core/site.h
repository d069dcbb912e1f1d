// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "folder_data.h"

namespace velmora {

// Creates the site folder and its "pages" folder inside data.markdownFolder, takes the site
// writers' lock (SiteLock) for a moment to remove the temporary files an interrupted run left
// in them, records them in `data`, calls `changed` and returns the site folder's path.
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

// What one run of the generate sequence did, for a caller that works off the window's thread.
struct GenerateReport {
    std::string siteFolder; // set once the site folder exists, even when a later step failed
    std::string siteName;
    std::size_t pagesWritten = 0;
    std::string message; // "Generated 2 URLs" / "No markdown files to process." when it completed
    bool siteBuilt = false;
    std::string error; // non-empty when the run failed: names the file and the cause
};

// The "Generate Site" sequence over data.markdownFiles, holding the site writers' lock from
// the moment the site folder exists to the end. Never throws for a failure of the run: it is
// reported. `progress` hears of every page written, in order, on the calling thread. A stop
// requested through `stop` ends a wait for another writer of the site at once (the report's
// error then says so); a run that holds the lock goes on to its end.
GenerateReport runGenerateSite(const FolderData& data, const PagesWritten& progress = {},
                               std::stop_token stop = {});

} // namespace velmora
