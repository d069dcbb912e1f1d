#include "folder_data.h"

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

#include "errors.h"
#include "file_io.h"
#include "log.h"

namespace velmora {
namespace {

bool endsWithMd(std::string_view name) {
    return name.ends_with(".md");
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
    const std::string path = folder + "/" + entry.d_name;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

std::vector<std::string> listMarkdownNames(const std::string& folder) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        throw fileErrorFromErrno(folder, errno);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        const std::string_view name = entry->d_name;
        if (endsWithMd(name) && isRegularFileAfterLinks(*entry, folder))
            names.emplace_back(name);
    }
    if (errno != 0)
        throw fileErrorFromErrno(folder, errno);
    return names;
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
    data.markdownFiles = listMarkdownFiles(data.markdownFolder);
    return true;
}

} // namespace velmora
