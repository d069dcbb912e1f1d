/*
 * Writes test files byte for byte, replacing earlier content, and throws when the stream reports a
 * failed open or write.
 */
#include "test_support.h"

#include <fstream>
#include <stdexcept>

namespace velmora::apptest {

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write test file " + path);
}

} // namespace velmora::apptest
