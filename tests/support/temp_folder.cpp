// SPDX-License-Identifier: MIT
#include "temp_folder.h"

#include "file_io.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace velmora::testkit {

// Creates a uniquely named folder, hands out string paths inside it, and deletes the tree when the
// object dies. The free functions work on whatever path they get: writing and listing raise
// errors, while reading a file that cannot be opened gives an empty string. The two listing
// helpers differ in depth: namesIn stays at one level, filesUnder descends.
TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    // mkdtemp has replaced the six X's in pattern's own buffer, so only now does it hold the real
    // name.
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::operator/(std::string_view name) const {
    // Plain joining keeps a name with a leading slash inside the folder, where path's own operator
    // would let it replace the folder.
    return path_.string() + "/" + std::string(name);
}

void writeBytes(const std::string& path, std::string_view bytes) {
    std::error_code ignored; // a folder that cannot be made fails the write below, named
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write test file " + path);
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> temporaryFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : namesIn(folder)) {
        if (isTemporaryFileName(name))
            names.push_back(name);
    }
    return names;
}

std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders are skipped, so an empty one leaves no trace in the map.
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] =
                readBytes(entry.path().string());
    }
    return files;
}

} // namespace velmora::testkit
