// SPDX-License-Identifier: MIT
#include "material_vectors.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace velmora::testkit {
namespace {

// Turns a text file of reference schemes into VectorCase values, one for each line that
// isSchemeLine accepts. parseCase splits such a line into fields with a regular expression and
// passes each value to a strict parser. Those parsers know only the text at fault, so
// readMaterialVectors catches their errors and throws them again with the file and line number in
// front.
class LineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::uint32_t parseArgb(const std::string& text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    // All three checks are needed: the size rejects "673AB7", and the end pointer rejects
    // "FF673AZZ", where from_chars stops early without an error.
    if (text.size() != 8 || ec != std::errc{} || ptr != end) {
        throw LineError("\"" + text + "\" is not an 8-digit AARRGGBB colour");
    }
    return value;
}

bool parseBool(const std::string& text) {
    if (text != "true" && text != "false") {
        throw LineError("\"" + text + "\" is not true or false");
    }
    return text == "true";
}

double parseNumber(const std::string& text) {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    // stod throws by itself when no number starts the text, but accepts "0.5x" after reading three
    // characters; the count catches that.
    if (used != text.size()) {
        throw LineError("\"" + text + "\" is not a number");
    }
    return value;
}

VectorCase parseCase(const std::string& line) {
    // Group 2 holds a quoted value and group 3 a bare one, so "contrast": 0.5 yields contrast and
    // 0.5. Exactly one space must follow the colon.
    static const std::regex field(R"re("(\w+)": (?:"([^"]*)"|([^,}\s]+)))re");
    VectorCase result;
    bool hasSeed = false;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), field);
         it != std::sregex_iterator(); ++it) {
        const std::string key = (*it)[1];
        const std::string value = (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
        if (key == "seed") {
            result.seed = parseArgb(value);
            hasSeed = true;
        } else if (key == "dark") {
            result.dark = parseBool(value);
        } else if (key == "contrast") {
            result.contrast = parseNumber(value);
        } else {
            // Any other key is taken for a role, so a new field that is not a colour makes the
            // line fail.
            result.roles[key] = parseArgb(value);
        }
    }
    // Only the seed is required; a missing mode or contrast keeps its default of light or 0.
    if (!hasSeed) {
        throw LineError("scheme without a seed");
    }
    return result;
}

bool isSchemeLine(const std::string& line) {
    return line.find("{\"seed\"") != std::string::npos;
}

} // namespace

// GoogleTest allows only letters, digits and underscores in parameter names, so a dark case at
// contrast -0.5 ends in "dark_contrast_minus0_5".
std::string VectorCase::name() const {
    char text[48];
    std::snprintf(text, sizeof text, "%08X_%s_contrast_%g", seed, dark ? "dark" : "light",
                  contrast);
    std::string result;
    for (const char* c = text; *c != '\0'; ++c) {
        result += *c == '-'   ? std::string("minus")
                  : *c == '.' ? std::string("_")
                              : std::string(1, *c);
    }
    return result;
}

void PrintTo(const VectorCase& vectorCase, std::ostream* os) {
    *os << (vectorCase.loadError.empty() ? vectorCase.name() : vectorCase.loadError);
}

std::vector<VectorCase> readMaterialVectors(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot open the Material vectors " + file.string() +
                                 "; regenerate them with tools/material-vectors");
    }
    std::vector<VectorCase> cases;
    std::string line;
    // Skipped lines are counted too, so the number in an error matches the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!isSchemeLine(line)) {
            continue;
        }
        try {
            cases.push_back(parseCase(line));
        } catch (const std::exception& e) {
            throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": " +
                                     e.what());
        }
    }
    if (cases.empty()) {
        throw std::runtime_error(file.string() + " holds no schemes");
    }
    return cases;
}

} // namespace velmora::testkit
