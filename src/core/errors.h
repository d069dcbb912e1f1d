// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// A failure a person can act on: the message names the file or folder and the cause,
// as in "/Users/ann/Notes/a.md: Permission denied".
class FileError : public std::runtime_error {
  public:
    FileError(std::string_view path, std::string_view cause)
        : std::runtime_error(std::string(path) + ": " + std::string(cause)), path_(path) {}

    const std::string& path() const noexcept { return path_; }

  private:
    std::string path_;
};

// Builds a FileError from an errno value, with the system's text for it.
FileError fileErrorFromErrno(std::string_view path, int errorNumber);

} // namespace velmora
