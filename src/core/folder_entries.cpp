// SPDX-License-Identifier: MIT
#include "folder_entries.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>

#include "errors.h"

namespace velmora {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

using Directory = std::unique_ptr<DIR, DirCloser>;

// Reads the entries of the open `dir` (`folder` names it) in the order the system lists them
// until `visit` says stop.
void readEntries(const Directory& dir, const std::string& folder,
                 const std::function<bool(const dirent&)>& visit) {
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

void readEntries(const std::string& folder, const std::function<bool(const dirent&)>& visit) {
    readEntries(Directory(::opendir(folder.c_str())), folder, visit);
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

// A listing of its own, from the start of the folder: fdopendir would share the descriptor's
// offset and take ownership of it.
void forEachEntryIn(int folder, const std::string& path,
                    const std::function<void(const dirent&)>& visit) {
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        throw fileErrorFromErrno(path, errno);
    Directory dir(::fdopendir(own));
    if (!dir) {
        const int cause = errno;
        ::close(own);
        throw fileErrorFromErrno(path, cause);
    }
    readEntries(dir, path, [&](const dirent& entry) {
        visit(entry);
        return true;
    });
}

} // namespace velmora
