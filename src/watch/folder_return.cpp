// SPDX-License-Identifier: MIT
#include "folder_return.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "file_io.h"

namespace velmora {
namespace {

// Checks whether a folder and its listed entries stand at their paths, and repeats the check until
// they do. folderStands gives the answer for one moment; FolderReturn runs it inside a PacedLooks
// look, which returns the pause while the folder is missing, or delivers returned() and then no
// further pause.
bool isFolder(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool folderStands(const std::string& folder, const std::vector<std::string>& entries) {
    return isFolder(folder) && std::ranges::all_of(entries, [&](const std::string& entry) {
               const std::string path = folder + "/" + entry;
               // With entries "pages/" and "index.html", the first must be a folder, the second
               // needs only an identity.
               return entry.ends_with('/') ? isFolder(path) : identityOf(path).has_value();
           });
}

FolderReturn::FolderReturn(std::string folder, std::vector<std::string> entries,
                           std::chrono::milliseconds pause, QObject* parent)
    : QObject(parent) {
    looks_ = std::make_unique<PacedLooks>(
        this,
        [this, folder = std::move(folder), entries = std::move(entries),
         pause](const PacedLooks::Deliver& deliver) -> PacedLooks::Next {
            if (!folderStands(folder, entries))
                return pause;
            deliver([this] { emit returned(); });
            return std::nullopt;
        });
}

} // namespace velmora
