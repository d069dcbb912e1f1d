// SPDX-License-Identifier: MIT
#include "file_version.h"

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

namespace velmora {
namespace {

// FNV-1a over the fields that change when a file is written over or replaced.
std::string versionOf(const struct stat& info) {
    // The change time is hashed beside the modification time because a program can set the latter
    // back after writing, but not the former.
    const long long fields[] = {
        static_cast<long long>(info.st_dev),          static_cast<long long>(info.st_ino),
        static_cast<long long>(info.st_size),         static_cast<long long>(info.st_mtim.tv_sec),
        static_cast<long long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_ctim.tv_sec),
        static_cast<long long>(info.st_ctim.tv_nsec)};
    std::uint64_t hash = 14695981039346656037ull;
    for (const long long field : fields) {
        // Takes each field lowest byte first, eight bytes whatever its value, so the seven fields
        // always feed 56 bytes.
        for (int shift = 0; shift < 64; shift += 8) {
            hash ^= static_cast<std::uint64_t>(field >> shift) & 0xff;
            hash *= 1099511628211ull;
        }
    }
    char text[17];
    // Zero padding keeps the length fixed: a hash of 0xab gives "00000000000000ab".
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

// Describes the file already open, even if its path has since been given to another.
std::string fileVersion(int fd) {
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return std::string(missingFileVersion);
    return versionOf(info);
}

// Follows symbolic links, so the version is that of the target.
std::string fileVersion(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return std::string(missingFileVersion);
    return versionOf(info);
}

} // namespace velmora
