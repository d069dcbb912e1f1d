// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Files and folders for tests, the one home of these helpers for every test program.
namespace velmora::testkit {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A name inside the folder, as the plain string paths Velmora's own code takes.
    std::string operator/(std::string_view name) const;

  private:
    std::filesystem::path path_;
};

// Writes `bytes` to a new or truncated file, making its missing folders; throws
// std::runtime_error naming the file.
void writeBytes(const std::string& path, std::string_view bytes);

std::string readBytes(const std::string& path);

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::string& folder);

// The names of the temporary files a writer of Velmora's makes (".velmora-*.tmp") directly in
// `folder`, sorted.
std::vector<std::string> temporaryFilesIn(const std::string& folder);

// Every regular file under `folder` by its path relative to it, with its bytes: what a test
// compares to show that nothing on disk was lost or changed.
std::map<std::string, std::string> filesUnder(const std::string& folder);

} // namespace velmora::testkit
