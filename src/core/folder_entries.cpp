#include "folder_entries.h"

#include <cerrno>
#include <memory>
#include <string_view>

#include "errors.h"

namespace velmora {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

bool isEmptyFolder(const std::string& folder) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        throw fileErrorFromErrno(folder, errno);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            return false;
    }
    if (errno != 0)
        throw fileErrorFromErrno(folder, errno);
    return true;
}

void forEachEntry(const std::string& folder, const std::function<void(const dirent&)>& visit) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        throw fileErrorFromErrno(folder, errno);
    for (;;) {
        // Only readdir's own failure may leave errno set once it returns null; `visit` may
        // have set it on the way.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        visit(*entry);
    }
    if (errno != 0)
        throw fileErrorFromErrno(folder, errno);
}

} // namespace velmora
