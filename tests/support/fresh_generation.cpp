// SPDX-License-Identifier: MIT
#include "fresh_generation.h"

#include <filesystem>
#include <stdexcept>

#include "folder_data.h"
#include "log_capture.h"
#include "path_segments.h"
#include "site.h"
#include "temp_folder.h"

namespace velmora::testkit {

// Rebuilds a notes folder from scratch, runs the generator on it and returns the files of the
// resulting site. Earlier site files go in before the run, so the generator meets them as existing
// output.
std::map<std::string, std::string>
freshGenerationOf(const std::string& notes, const std::string& into,
                  const std::map<std::string, std::string>& siteBefore) {
    const std::string freshNotes = into + "/Notes";
    std::filesystem::remove_all(into);
    std::filesystem::create_directories(freshNotes);
    for (const auto& [path, bytes] : siteBefore)
        writeBytes(freshNotes + "/Notes site/" + path, bytes);
    // The file list is filled by hand, since its order must be that of `notes`, not of the copy.
    FolderData data{.markdownFolder = freshNotes};
    for (const std::string& file : listMarkdownFiles(notes)) {
        const std::string copy = freshNotes + "/" + std::string(fileNameOf(file));
        writeBytes(copy, readBytes(file));
        data.markdownFiles.push_back(copy);
    }
    GenerateReport report;
    {
        LogCapture quiet;
        report = runGenerateSite(data);
    }
    if (!report.error.empty())
        throw std::runtime_error("the fresh generation failed: " + report.error);
    // No error and no site folder gives an empty map.
    if (report.siteFolder.empty())
        return {};
    return filesUnder(report.siteFolder);
}

} // namespace velmora::testkit
