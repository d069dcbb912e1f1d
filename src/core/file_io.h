// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

class FileReleaser;

// Reads a regular file whole. Throws FileError naming the file when it cannot be opened
// or read, or is not a regular file (a FIFO would otherwise block the caller).
std::string readFile(const std::string& path);

// readFile for the file `name` of the folder open as the descriptor `folder`; `path` names it
// in the error.
std::string readFileIn(int folder, const std::string& name, const std::string& path);

// Reads a regular file whole and checks that it is valid UTF-8; the error names the line and
// column of the first byte that is not.
std::string readUtf8File(const std::string& path);

// Replaces the file at `path` with `bytes` through a temporary file in the same folder,
// so that readers never see half a file and a symbolic link at `path` is replaced
// rather than written through. Throws FileError naming the file on failure. With a releaser,
// the file it replaces is let go of there rather than in the rename.
void replaceFile(const std::string& path, std::string_view bytes, FileReleaser* releaser = nullptr);

// The pieces of a file's text, in order.
using FileParts = std::span<const std::string_view>;

// The same for a text in pieces, written as they are: a large text made of many parts, such
// as the index, need not be joined in memory first.
void replaceFile(const std::string& path, FileParts parts, FileReleaser* releaser = nullptr);

// Called once in a write, right before its first entry appears in the folder (its temporary
// name, or the name of a file that was not there), with the text already written where the
// file system allows; what it throws ends the write with no entry of it in the folder.
using BeforeNewEntry = std::function<void()>;

// replaceFile for the file `name` of the folder open as the descriptor `folder`, with `path`
// naming it in errors. The temporary file is made, renamed and, after a failure, removed in that
// one folder, however its path is changed meanwhile. `beforeEntry`, when given, lets a writer
// look at the folder last thing before the write changes it, so that it can stop while the
// folder is being removed; the text is then written unnamed first where it can be.
void replaceFileIn(int folder, const std::string& name, const std::string& path,
                   std::string_view bytes, FileReleaser* releaser = nullptr,
                   const BeforeNewEntry& beforeEntry = {});

// For a file that should not exist yet, such as a page of a pages folder that was empty: the
// same as replaceFile, without first looking for a file to replace.
void createFile(const std::string& path, std::string_view bytes);

// True for the name (last path segment) of a temporary file that replaceFile creates:
// ".velmora-" followed by eight lower-case letters or digits and ".tmp".
bool isTemporaryFileName(std::string_view name);

// Removes the temporary files of replaceFile that a killed process left in `folder` (not
// recursive). Throws FileError naming the folder or the file that could not be removed.
void removeTemporaryFiles(const std::string& folder);

// removeTemporaryFiles for the folder open as the descriptor `folder`, which `path` names.
void removeTemporaryFilesIn(int folder, const std::string& path);

// True when a directory exists at `path` (links followed). Throws FileError when the
// answer cannot be known, for example without search permission on a parent folder.
bool directoryExists(const std::string& path);

// Which file or folder a path leads to: two paths lead to the same one when these are equal,
// however differently they are written.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What `path` leads to now (links followed), or nothing when nothing is there.
std::optional<FileIdentity> identityOf(const std::string& path);

// What the open descriptor `fd` refers to; `path` names it in the error.
FileIdentity identityOfOpen(int fd, const std::string& path);

// Creates the directory at `path` unless one exists; not recursive.
void ensureDirectory(const std::string& path);

} // namespace velmora
