// SPDX-License-Identifier: MIT
// Compares the scheme computed here with the one the reference Material library computes
// for the same seed, mode and contrast level.
#include "material_scheme.h"
#include "material_vectors.h"
#include "tonal_spot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace velmora::material {
namespace {

using testkit::readMaterialVectors;
using testkit::VectorCase;

// The seed the app's scheme grows from.
constexpr Argb kAppSeed = 0xFF673AB7u;

// Rounding in pow, cbrt and atan2 differs between C++ and JavaScript by a few ulps, which
// can move a colour across one 8-bit step; more than that is a real difference.
constexpr int kChannelTolerance = 1;

::testing::AssertionResult closeArgb(Argb expected, Argb actual) {
    for (int shift : {24, 16, 8, 0}) {
        const int e = static_cast<int>((expected >> shift) & 0xFFu);
        const int a = static_cast<int>((actual >> shift) & 0xFFu);
        const int tolerance = shift == 24 ? 0 : kChannelTolerance;
        if (std::abs(e - a) > tolerance) {
            return ::testing::AssertionFailure()
                   << std::hex << std::uppercase << "expected " << expected << ", got " << actual;
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<VectorCase> casesOrLoadError() {
    try {
        return readMaterialVectors(VELMORA_MATERIAL_VECTORS);
    } catch (const std::exception& e) {
        VectorCase failed;
        failed.loadError = e.what();
        return {failed};
    }
}

class MaterialVectors : public ::testing::TestWithParam<VectorCase> {};

TEST_P(MaterialVectors, EveryRoleMatchesTheReferenceLibrary) {
    const VectorCase& reference = GetParam();
    ASSERT_TRUE(reference.loadError.empty()) << reference.loadError;

    // The app's entry point where it applies, so that it is what gets compared.
    const bool lightStandard = !reference.dark && reference.contrast == 0.0;
    const Scheme scheme = lightStandard
                              ? lightTonalSpotScheme(reference.seed)
                              : tonalSpotScheme(reference.seed, reference.dark, reference.contrast);
    for (const SchemeRole& role : schemeRoles()) {
        const auto expected = reference.roles.find(std::string(role.name));
        ASSERT_NE(expected, reference.roles.end()) << "the vectors lack " << role.name;
        EXPECT_TRUE(closeArgb(expected->second, scheme.*role.member)) << role.name;
    }
}

INSTANTIATE_TEST_SUITE_P(TonalSpot, MaterialVectors, ::testing::ValuesIn(casesOrLoadError()),
                         [](const auto& info) {
                             return info.param.loadError.empty() ? info.param.name()
                                                                 : std::string("unreadable");
                         });

// Regenerated vectors must still hold the scheme the app shows.
TEST(MaterialVectorsFile, HoldsTheAppSeedInLightStandardContrast) {
    const auto cases = readMaterialVectors(VELMORA_MATERIAL_VECTORS);
    const bool found = std::any_of(cases.begin(), cases.end(), [](const VectorCase& c) {
        return c.seed == kAppSeed && !c.dark && c.contrast == 0.0;
    });
    EXPECT_TRUE(found);
}

} // namespace
} // namespace velmora::material
