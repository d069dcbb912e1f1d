// SPDX-License-Identifier: MIT
#include "file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utf8/unchecked.h>
#include <utility>
#include <vector>

#include "errors.h"
#include "file_descriptor.h"
#include "file_releaser.h"
#include "folder_entries.h"
#include "path_segments.h"
#include "utf8_check.h"

namespace velmora {
namespace {

// Reads to the end into `into`, whose size is the file's size as fstat gave it plus one. A short
// read that brings the total to exactly that size is the end: one read per note instead of two.
// Files whose size says nothing (those under /proc are 0 bytes) are read until read says 0.
void readAll(int fd, const std::string& path, std::string& into, std::size_t expected) {
    std::size_t used = 0;
    for (;;) {
        if (used == into.size())
            into.resize(into.empty() ? 4096 : into.size() * 2);
        const std::size_t wanted = into.size() - used;
        const ssize_t got = ::read(fd, into.data() + used, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw fileErrorFromErrno(path, errno);
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < wanted && used == expected && expected > 0)
            break;
    }
    into.resize(used);
}

// Writes the parts one after the other, as many at a time as writev takes, so that a text
// made of many pieces is written without first being joined in memory.
void writeAll(int fd, const std::string& path, FileParts parts) {
    constexpr std::size_t batch = IOV_MAX;
    iovec pieces[batch];
    std::size_t next = 0;    // the first part not yet handed to writev
    std::size_t skipped = 0; // bytes of that part already written
    while (next < parts.size()) {
        std::size_t count = 0;
        for (std::size_t i = next; i < parts.size() && count < batch; ++i) {
            const std::string_view part = i == next ? parts[i].substr(skipped) : parts[i];
            pieces[count++] = {const_cast<char*>(part.data()), part.size()};
        }
        const ssize_t put = ::writev(fd, pieces, static_cast<int>(count));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throw fileErrorFromErrno(path, errno);
        for (auto left = static_cast<std::size_t>(put); next < parts.size();) {
            const std::size_t rest = parts[next].size() - skipped;
            if (left < rest) {
                skipped += left;
                break;
            }
            left -= rest;
            skipped = 0;
            ++next;
        }
    }
}

// With its "/" kept, so a temporary name joined to it stays a name of its own: "./" rather than
// ".", which would make "..velmora-…" and hide a leftover from removeTemporaryFiles.
std::string folderOf(const std::string& path) {
    const std::string_view folder = folderPartOf(path);
    return folder.empty() ? "./" : std::string(folder);
}

constexpr std::string_view temporaryPrefix = ".velmora-";
constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t temporaryRandomLength = 8;

// A file by its name in a folder: `at` is an open folder, or AT_FDCWD with `name` a path;
// `path` names the file in messages.
struct Place {
    int at;
    const std::string& name;
    const std::string& path;
};

std::string randomSuffix() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(temporaryRandomLength, '0');
    for (char& c : suffix)
        c = digits[engine() % (sizeof digits - 1)];
    return suffix;
}

// A fresh temporary name in the folder of `name`.
std::string temporaryNameBeside(const std::string& name) {
    std::string temporaryName = folderOf(name);
    temporaryName.append(temporaryPrefix).append(randomSuffix()).append(temporarySuffix);
    return temporaryName;
}

// Creates a fresh file beside `name` in the folder `at` (`path` names it in messages). The mode
// 0666 lets the umask decide the final permissions, as it would for a file created in place.
FileDescriptor createTemporaryBeside(const Place& place, std::string& temporaryName) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporaryName = temporaryNameBeside(place.name);
        const int fd = ::openat(place.at, temporaryName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return FileDescriptor(fd);
        if (errno != EEXIST)
            throw fileErrorFromErrno(place.path, errno);
    }
    throw FileError(place.path, "could not create a temporary file beside it");
}

// Where the line holding the end of `text` begins, and its number counted from 1. LF, CRLF and
// a lone CR (old Mac files) each end a line, as editors count them.
std::pair<std::size_t, std::size_t> lastLineOf(std::string_view text) {
    std::size_t line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        ++line;
        start = i + 1;
    }
    return {line, start};
}

// "at line 3, column 7" for the byte at `offset`, as an editor shows it: columns count
// characters, and a leading byte-order mark, which editors hide, is none. The text before
// `offset` must be valid UTF-8.
std::string positionOf(std::string_view text, std::size_t offset) {
    std::string_view before = text.substr(0, offset);
    if (utf8::starts_with_bom(before.begin(), before.end()))
        before.remove_prefix(sizeof utf8::bom);
    const auto [line, start] = lastLineOf(before);
    const std::string_view lineText = before.substr(start);
    const auto column = 1 + utf8::unchecked::distance(lineText.begin(), lineText.end());
    return "at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A symbolic link whose target does not exist: mkdir reports it as a name in use, but the
// person sees no file there.
bool isDanglingLink(const std::string& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
           ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

#ifdef O_TMPFILE
// Kernels before 6.10 link an open file by its descriptor alone only for a process that may
// read any folder (CAP_DAC_READ_SEARCH); the rest go through /proc, which costs a walk of
// /proc/self/fd with every page. Once refused, the descriptor form is not tried again.
std::atomic<bool> linkByDescriptorRefused{false};

bool linkByDescriptor(int fd, const Place& place) {
    if (!linkByDescriptorRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", place.at, place.name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT)
            return false;
        // A folder gone from the path gives ENOENT too: only /proc tells the two apart.
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), place.at, place.name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    linkByDescriptorRefused.store(true, std::memory_order_relaxed);
    return true;
}

// The text written into a file of the folder that has no name yet (O_TMPFILE); a descriptor
// of -1, with nothing written, where the file system cannot make one.
FileDescriptor writeUnnamed(const Place& place, FileParts parts) {
    FileDescriptor fd(
        ::openat(place.at, folderOf(place.name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.get() >= 0)
        writeAll(fd.get(), place.path, parts);
    return fd;
}
#endif

void callBeforeEntry(const BeforeNewEntry& beforeEntry) {
    if (beforeEntry)
        beforeEntry();
}

// Writes a file that does not exist yet as an unnamed one (O_TMPFILE) and gives it its name
// once whole: one change to the folder instead of a temporary name made and renamed, and a run
// killed halfway leaves nothing behind. False, with nothing written, where the file system or
// a missing /proc does not allow it, or when a file took the name meanwhile: the caller then
// replaces it as usual.
bool createWhole(const Place& place, FileParts parts, const BeforeNewEntry& beforeEntry) {
#ifdef O_TMPFILE
    const FileDescriptor fd = writeUnnamed(place, parts);
    if (fd.get() < 0)
        return false;
    callBeforeEntry(beforeEntry);
    if (linkByDescriptor(fd.get(), place))
        return true;
    if (errno != EEXIST && errno != ENOENT)
        throw fileErrorFromErrno(place.path, errno);
#else
    (void)place;
    (void)parts;
    (void)beforeEntry;
#endif
    return false;
}

// Gives the whole file a temporary name, then renames that over the file, all in `place.at`;
// the temporary name goes again when the rename fails.
void renameIntoPlace(const Place& place, const std::string& temporaryName) {
    if (::renameat(place.at, temporaryName.c_str(), place.at, place.name.c_str()) != 0) {
        const int cause = errno;
        ::unlinkat(place.at, temporaryName.c_str(), 0);
        throw fileErrorFromErrno(place.path, cause);
    }
}

// Writes the text under a temporary name beside the file and renames it into place: what stands
// there is replaced whole, never written through. The temporary name is made, renamed and, on a
// failure, removed in the one folder `place.at`, so a path that leads elsewhere meanwhile cannot
// leave it behind.
void writeBesideAndRename(const Place& place, FileParts parts, const BeforeNewEntry& beforeEntry) {
    callBeforeEntry(beforeEntry);
    std::string temporaryName;
    FileDescriptor fd = createTemporaryBeside(place, temporaryName);
    try {
        writeAll(fd.get(), place.path, parts);
        if (::close(fd.release()) != 0)
            throw fileErrorFromErrno(place.path, errno);
    } catch (...) {
        ::unlinkat(place.at, temporaryName.c_str(), 0);
        throw;
    }
    renameIntoPlace(place, temporaryName);
}

// For a writer that must look at the folder last thing before it changes: the text is written
// unnamed, and only then, asked, named and renamed in two steps. False, with nothing written,
// where the file system cannot make an unnamed file.
bool writeUnnamedThenRename(const Place& place, FileParts parts,
                            const BeforeNewEntry& beforeEntry) {
#ifdef O_TMPFILE
    const FileDescriptor fd = writeUnnamed(place, parts);
    if (fd.get() < 0)
        return false;
    beforeEntry();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temporaryName = temporaryNameBeside(place.name);
        if (linkByDescriptor(fd.get(), {place.at, temporaryName, place.path})) {
            renameIntoPlace(place, temporaryName);
            return true;
        }
        if (errno != EEXIST)
            throw fileErrorFromErrno(place.path, errno);
    }
    throw FileError(place.path, "could not create a temporary file beside it");
#else
    (void)place;
    (void)parts;
    (void)beforeEntry;
    return false;
#endif
}

void replace(const Place& place, FileParts parts, FileReleaser* releaser,
             const BeforeNewEntry& beforeEntry) {
    // O_PATH needs no read permission and opens neither a FIFO nor what a link leads to.
    FileDescriptor replaced(
        ::openat(place.at, place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (replaced.get() < 0 && errno == ENOENT && createWhole(place, parts, beforeEntry))
        return;
    if (!beforeEntry || !writeUnnamedThenRename(place, parts, beforeEntry))
        writeBesideAndRename(place, parts, beforeEntry);
    if (releaser)
        releaser->release(std::move(replaced));
}

std::string readAt(const Place& place) {
    // O_NONBLOCK keeps a FIFO put in a note's place from blocking the open.
    FileDescriptor fd(::openat(place.at, place.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        throw fileErrorFromErrno(place.path, errno);
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0)
        throw fileErrorFromErrno(place.path, errno);
    if (!S_ISREG(info.st_mode))
        throw FileError(place.path, "not a regular file");
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    readAll(fd.get(), place.path, bytes, static_cast<std::size_t>(info.st_size));
    return bytes;
}

} // namespace

std::string readFile(const std::string& path) {
    return readAt({AT_FDCWD, path, path});
}

std::string readFileIn(int folder, const std::string& name, const std::string& path) {
    return readAt({folder, name, path});
}

std::string readUtf8File(const std::string& path) {
    std::string bytes = readFile(path);
    const std::size_t bad = firstInvalidUtf8(bytes);
    if (bad != std::string_view::npos)
        throw FileError(path, "not valid UTF-8 " + positionOf(bytes, bad));
    return bytes;
}

void replaceFile(const std::string& path, std::string_view bytes, FileReleaser* releaser) {
    replaceFile(path, FileParts(&bytes, 1), releaser);
}

void replaceFile(const std::string& path, FileParts parts, FileReleaser* releaser) {
    replace({AT_FDCWD, path, path}, parts, releaser, {});
}

void replaceFileIn(int folder, const std::string& name, const std::string& path,
                   std::string_view bytes, FileReleaser* releaser,
                   const BeforeNewEntry& beforeEntry) {
    replace({folder, name, path}, FileParts(&bytes, 1), releaser, beforeEntry);
}

void createFile(const std::string& path, std::string_view bytes) {
    const FileParts parts(&bytes, 1);
    const Place place{AT_FDCWD, path, path};
    if (!createWhole(place, parts, {}))
        writeBesideAndRename(place, parts, {});
}

bool isTemporaryFileName(std::string_view name) {
    if (name.size() != temporaryPrefix.size() + temporaryRandomLength + temporarySuffix.size() ||
        !name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix))
        return false;
    const auto random = name.substr(temporaryPrefix.size(), temporaryRandomLength);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

void removeTemporaryFiles(const std::string& folder) {
    std::vector<std::string> leftovers;
    forEachEntry(folder, [&](const dirent& entry) {
        if (isTemporaryFileName(entry.d_name))
            leftovers.push_back(folder + "/" + entry.d_name);
    });
    for (const std::string& path : leftovers) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw fileErrorFromErrno(path, errno);
    }
}

void removeTemporaryFilesIn(int folder, const std::string& path) {
    std::vector<std::string> leftovers;
    forEachEntryIn(folder, path, [&](const dirent& entry) {
        if (isTemporaryFileName(entry.d_name))
            leftovers.emplace_back(entry.d_name);
    });
    for (const std::string& name : leftovers) {
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
            throw fileErrorFromErrno(path + "/" + name, errno);
    }
}

bool directoryExists(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throw fileErrorFromErrno(path, errno);
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

FileIdentity identityOfOpen(int fd, const std::string& path) {
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        throw fileErrorFromErrno(path, errno);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

void ensureDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0)
        return;
    const int cause = errno;
    if (cause == EEXIST && directoryExists(path))
        return;
    if (cause == EEXIST && isDanglingLink(path))
        throw FileError(path, "cannot create the folder: a link that leads nowhere is in the way");
    if (cause == EEXIST)
        throw FileError(path, "cannot create the folder: a file is in the way");
    throw FileError(path, "cannot create the folder: " + std::generic_category().message(cause));
}

} // namespace velmora
