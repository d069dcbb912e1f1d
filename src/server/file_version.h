// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The version of a missing file (or one that cannot be looked at); every version is as long.
inline constexpr std::string_view missingFileVersion = "0000000000000000";

// One version of a file as 16 hex digits, from its identity, size and times: a file renamed into
// place or written over gets a new one. A missing file has a version of its own. A page is
// served with the version of its file, and its live channel compares that with the file's
// version now to tell whether the page changed.
std::string fileVersion(int fd);
std::string fileVersion(const std::string& path);

} // namespace velmora
