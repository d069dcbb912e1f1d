// SPDX-License-Identifier: MIT
#include "folder_data.h"

#include <sys/stat.h>

#include "file_io.h"
#include "folder_entries.h"
#include "log.h"
#include "note_names.h"

namespace velmora {
namespace {

// Finds the notes lying directly in a folder: entries with a note name that are regular files once
// links are followed. forEachMarkdownName does the filtering, and markdownNamesUnlike compares the
// names it yields with an earlier list as they arrive. listMarkdownNames is that comparison
// against an empty list, listMarkdownFiles puts the folder before each name, and loadMarkdownFiles
// stores the result. isMarkdownNameIn puts one name to the same tests without a listing.
bool isRegularFileAt(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The listing's own type when it is certain; one stat (following links) when the entry is
// a link or the file system does not say.
bool isRegularFileAfterLinks(const dirent& entry, const std::string& folder) {
#ifdef DT_REG
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
#endif
    return isRegularFileAt(folder + "/" + entry.d_name);
}

// Only asked of an entry that is a file after its links.
bool isLink(const dirent& entry, const std::string& folder) {
#ifdef DT_LNK
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_LNK;
#endif
    const std::string path = folder + "/" + entry.d_name;
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

void forEachMarkdownName(const std::string& folder,
                         const std::function<void(std::string_view name, bool isLink)>& visit,
                         bool withLinks) {
    forEachEntry(folder, [&](const dirent& entry) {
        const std::string_view name = entry.d_name;
        // The name is tested first, so other entries cost no stat.
        if (isNoteName(name) && isRegularFileAfterLinks(entry, folder))
            visit(name, withLinks && isLink(entry, folder));
    });
}

bool isMarkdownNameIn(const std::string& folder, std::string_view name) {
    // A name such as "sub/a.md" would reach into a subfolder, which the listing never does.
    return isNoteName(name) && name.find('/') == std::string_view::npos &&
           isRegularFileAt(folder + "/" + std::string(name));
}

std::vector<std::string> listMarkdownNames(const std::string& folder,
                                           std::vector<std::string>* links) {
    // Against an empty list the first name already differs, so nothing comes back only when no
    // note was found.
    return markdownNamesUnlike(folder, {}, links).value_or(std::vector<std::string>());
}

std::optional<std::vector<std::string>> markdownNamesUnlike(const std::string& folder,
                                                            const std::vector<std::string>& last,
                                                            std::vector<std::string>* links) {
    std::vector<std::string> names;
    std::size_t matched = 0; // the names so far are last's first `matched`
    bool differs = false;
    forEachMarkdownName(
        folder,
        [&](std::string_view name, bool isLink) {
            // Links are noted before the early return below, so `links` is complete even when the
            // names match.
            if (links && isLink)
                links->emplace_back(name);
            if (!differs && matched < last.size() && last[matched] == name) {
                ++matched;
                return;
            }
            // The matched names were never copied, so the first difference restores them: with
            // last a, b, c and a folder listing a, c, names becomes a, then c is added.
            if (!differs)
                names.assign(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(matched));
            differs = true;
            names.emplace_back(name);
        },
        links != nullptr);
    if (differs)
        return names;
    if (matched == last.size())
        return std::nullopt;
    // The folder ended early: last a, b, c and a listing of a, b gives a, b.
    return std::vector<std::string>(last.begin(),
                                    last.begin() + static_cast<std::ptrdiff_t>(matched));
}

std::vector<std::string> listMarkdownFiles(const std::string& folder) {
    std::vector<std::string> files = listMarkdownNames(folder);
    for (std::string& file : files)
        file.insert(0, folder + "/");
    return files;
}

bool loadMarkdownFiles(FolderData& data) {
    if (data.markdownFolder.empty()) {
        logLine("No folder selected for markdown files.");
        data.markdownFiles = {};
        return false;
    }
    if (!directoryExists(data.markdownFolder)) {
        logLine("Markdown folder does not exist.");
        data.markdownFiles = {};
        return false;
    }
    // Assigned only once the listing is complete, so a throw keeps the old list.
    data.markdownFiles = listMarkdownFiles(data.markdownFolder);
    return true;
}

} // namespace velmora
