// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "folder_data.h"

namespace velmora {

class SiteLock;

// The site folder of one run of the generate sequence, held by it: made, with its pages
// folder, and locked against every other writer of the site (SiteLock) for as long as this
// lives. The pages and index steps take it, so they write only into a site that is held.
class SiteFolder {
  public:
    ~SiteFolder();

    const std::string& path() const { return path_; }
    // The name of the notes folder it was made for: "Notes" for "Notes site".
    const std::string& name() const { return name_; }

  private:
    friend SiteFolder createSiteFolder(const std::string& markdownFolder, std::stop_token stop);
    SiteFolder(std::string path, std::string name, std::unique_ptr<SiteLock> lock);

    std::string path_;
    std::string name_;
    std::unique_ptr<SiteLock> lock_;
};

// Creates the site folder for the notes folder `markdownFolder` and its "pages" folder, takes
// the site writers' lock and removes the temporary files an interrupted run left in them.
// Throws std::invalid_argument for a folder without a name, FileError when a folder cannot be
// made or locked, LockWaitStopped when `stop` ends the wait for another writer.
SiteFolder createSiteFolder(const std::string& markdownFolder, std::stop_token stop = {});

// Told after each page file is complete: how many are written so far, of how many.
using PagesWritten = std::function<void(std::size_t written, std::size_t total)>;

// Writes one page per note (slug i belongs to files[i]) and returns each note's index entry,
// made by the same read and render, for createIndexFile. Returns nothing and writes nothing
// when the pages folder is missing. `progress`, when given, hears of every page once it is
// written.
std::vector<std::string> createSlugFiles(const SiteFolder& site,
                                         const std::vector<std::string>& files,
                                         const std::vector<std::string>& slugs,
                                         const PagesWritten& progress = {});

// Writes index.html. `entries` may come from createSlugFiles; when it does not hold one entry
// per file, every note is read and rendered again.
void createIndexFile(const SiteFolder& site, const std::vector<std::string>& files,
                     std::span<const std::string> entries = {});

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
