// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// Reference schemes written by tools/material-vectors: one scheme per line, each a flat
// object of "role": "AARRGGBB" fields plus the seed, mode and contrast level.
namespace velmora::testkit {

struct VectorCase {
    std::uint32_t seed = 0;
    bool dark = false;
    double contrast = 0.0;
    std::map<std::string, std::uint32_t> roles;
    // Set instead of the fields above when the file could not be read.
    std::string loadError;

    std::string name() const;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const VectorCase& vectorCase, std::ostream* os);

// Throws std::runtime_error naming the file and line when it is missing or malformed.
std::vector<VectorCase> readMaterialVectors(const std::filesystem::path& file);

} // namespace velmora::testkit
