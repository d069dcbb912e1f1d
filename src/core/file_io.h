// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velmora {

class FileReleaser;

// Reads a regular file whole. Throws FileError naming the file when it cannot be opened
// or read, or is not a regular file (a FIFO would otherwise block the caller).
std::string readFile(const std::string& path);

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

// For a file that should not exist yet, such as a page of a pages folder that was empty: the
// same as replaceFile, without first looking for a file to replace.
void createFile(const std::string& path, std::string_view bytes);

// True for the name (last path segment) of a temporary file that replaceFile creates:
// ".velmora-" followed by eight lower-case letters or digits and ".tmp".
bool isTemporaryFileName(std::string_view name);

// Removes the temporary files of replaceFile that a killed process left in `folder` (not
// recursive). Throws FileError naming the folder or the file that could not be removed.
void removeTemporaryFiles(const std::string& folder);

// True when a directory exists at `path` (links followed). Throws FileError when the
// answer cannot be known, for example without search permission on a parent folder.
bool directoryExists(const std::string& path);

// Creates the directory at `path` unless one exists; not recursive.
void ensureDirectory(const std::string& path);

} // namespace velmora
