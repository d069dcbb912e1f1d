// SPDX-License-Identifier: MIT
#pragma once

#include <dirent.h>
#include <functional>
#include <string>

namespace velmora {

// Calls `visit` with each entry of `folder` (not recursive; "." and ".." included), in the
// order the system lists them. Throws FileError naming the folder when it cannot be opened or
// read; an exception from `visit` ends the listing and passes through.
void forEachEntry(const std::string& folder, const std::function<void(const dirent&)>& visit);

// forEachEntry for the folder open as the descriptor `folder` (left open), which `path` names
// in errors.
void forEachEntryIn(int folder, const std::string& path,
                    const std::function<void(const dirent&)>& visit);

// True when `folder` holds nothing but "." and ".."; reads no further than its first entry.
// Throws FileError naming the folder when it cannot be opened or read.
bool isEmptyFolder(const std::string& folder);

} // namespace velmora
