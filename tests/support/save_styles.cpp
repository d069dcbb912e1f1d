// SPDX-License-Identifier: MIT
#include "save_styles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "temp_folder.h"

namespace velmora::testkit {
namespace {

// Replays the ways programs save a file as distinct sequences of system calls. save() picks the
// sequence for a style and builds it from small helpers that open, write, close, rename or unlink.
// Each helper throws with the path and the failed step, so a sequence stops at its first failure
// and leaves the steps already done in place. The two predicates sort the styles by their effect
// on the folder.
[[noreturn]] void fail(const std::string& path, const char* step) {
    throw std::runtime_error(path + ": " + step + ": " + std::strerror(errno));
}

int openFile(const std::string& path, int flags) {
    // The mode matters only when the flags include O_CREAT and the file is new; the umask still
    // applies.
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (descriptor < 0)
        fail(path, "open");
    return descriptor;
}

// A write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers the other
// 6. Empty input makes no write call.
void writeAll(int descriptor, const std::string& path, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0)
            fail(path, "write");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void closeFile(int descriptor, const std::string& path) {
    if (::close(descriptor) != 0)
        fail(path, "close");
}

void writeOpened(const std::string& path, int flags, std::string_view bytes) {
    const int descriptor = openFile(path, flags);
    writeAll(descriptor, path, bytes);
    closeFile(descriptor, path);
}

void renameFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        fail(from, "rename");
}

void removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0)
        fail(path, "unlink");
}

void touch(const std::string& path) {
    // No O_TRUNC here, so existing bytes stay; a missing file is created empty.
    const int descriptor = openFile(path, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK);
    // A null times argument sets both access and modification time to now.
    if (::futimens(descriptor, nullptr) != 0)
        fail(path, "futimens");
    closeFile(descriptor, path);
}

// Makes a hidden sibling name: "/a/note.md" with ".tmp" gives "/a/.note.md.tmp". Without a slash,
// npos + 1 wraps to 0 and the whole path is taken as the name.
std::string beside(const std::string& path, std::string_view suffix) {
    const auto slash = path.rfind('/');
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + std::string(suffix);
}

} // namespace

bool writesInPlace(SaveStyle style) {
    return style == SaveStyle::InPlace || style == SaveStyle::TwoSteps ||
           style == SaveStyle::IdenticalBytes;
}

bool changesEntries(SaveStyle style) {
    // Leaves RenameOver, VimBackup and DeleteCreate.
    return !writesInPlace(style) && style != SaveStyle::Touch;
}

std::string_view nameOf(SaveStyle style) {
    switch (style) {
    case SaveStyle::InPlace:
        return "InPlace";
    case SaveStyle::TwoSteps:
        return "TwoSteps";
    case SaveStyle::RenameOver:
        return "RenameOver";
    case SaveStyle::VimBackup:
        return "VimBackup";
    case SaveStyle::DeleteCreate:
        return "DeleteCreate";
    case SaveStyle::Touch:
        return "Touch";
    case SaveStyle::IdenticalBytes:
        return "IdenticalBytes";
    }
    // Reached only by a value that is not one of the enumerators.
    return "Unknown";
}

void save(SaveStyle style, const std::string& path, std::string_view bytes) {
    const int create = O_WRONLY | O_CREAT | O_TRUNC;
    switch (style) {
    case SaveStyle::InPlace:
        return writeOpened(path, create, bytes);
    case SaveStyle::TwoSteps:
        // The empty write leaves the file at zero length and closed, a state a watcher can observe
        // before the bytes arrive.
        writeOpened(path, create, {});
        return writeOpened(path, O_WRONLY | O_APPEND, bytes);
    case SaveStyle::RenameOver:
        // The temporary file is in the same folder, hence normally on the same file system, where
        // rename replaces the target in one step.
        writeOpened(beside(path, ".tmp"), create, bytes);
        return renameFile(beside(path, ".tmp"), path);
    case SaveStyle::VimBackup:
        // Needs an existing file, or the rename throws. Until the next step creates it, `path`
        // does not exist.
        renameFile(path, path + "~");
        writeOpened(path, create, bytes);
        return removeFile(path + "~");
    case SaveStyle::DeleteCreate:
        // The unlink throws if there is no file to delete.
        removeFile(path);
        return writeOpened(path, create, bytes);
    case SaveStyle::Touch:
        return touch(path);
    case SaveStyle::IdenticalBytes:
        // The argument is evaluated before the call, so the old bytes are read before the open
        // truncates the file.
        return writeOpened(path, create, readBytes(path));
    }
}

// A new style has to be added here by hand, as well as to the switches above.
std::vector<SaveStyle> allSaveStyles() {
    return {SaveStyle::InPlace,       SaveStyle::TwoSteps,     SaveStyle::RenameOver,
            SaveStyle::VimBackup,     SaveStyle::DeleteCreate, SaveStyle::Touch,
            SaveStyle::IdenticalBytes};
}

} // namespace velmora::testkit
