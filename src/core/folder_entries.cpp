// SPDX-License-Identifier: MIT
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

// Reads the entries of `folder` in the order the system lists them until `visit` says stop.
void readEntries(const std::string& folder, const std::function<bool(const dirent&)>& visit) {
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
        if (!visit(*entry))
            return;
    }
    if (errno != 0)
        throw fileErrorFromErrno(folder, errno);
}

} // namespace

bool isEmptyFolder(const std::string& folder) {
    bool empty = true;
    readEntries(folder, [&](const dirent& entry) {
        const std::string_view name = entry.d_name;
        empty = name == "." || name == "..";
        return empty;
    });
    return empty;
}

void forEachEntry(const std::string& folder, const std::function<void(const dirent&)>& visit) {
    readEntries(folder, [&](const dirent& entry) {
        visit(entry);
        return true;
    });
}

} // namespace velmora
