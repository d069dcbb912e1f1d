// SPDX-License-Identifier: MIT
// Properties of the HCT solver that every scheme depends on.
#include "hct.h"
#include "hct_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace velmora::material {
namespace {

// Sends grids of colours and of hue, chroma and tone requests through the solver and measures what
// comes back. channelDistance gives the largest gap among red, green and blue, leaving alpha out;
// onSrgbBoundary tells whether a colour lies on a face of the RGB cube. The first bounds the round
// trip, the second justifies any large loss of chroma.
int channelDistance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift : {16, 8, 0}) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFFu) -
                               static_cast<int>((b >> shift) & 0xFFu));
        worst = std::max(worst, d);
    }
    return worst;
}

// Any sRGB colour, taken to HCT and solved back, comes out as itself.
TEST(HctSolver, RecoversEverySrgbColourOnAGrid) {
    // Steps of 15 land on both 0 and 255, since 17 * 15 = 255, giving 18 values a channel and
    // 5,832 colours.
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                const std::uint32_t argb = 0xFF000000u | (r << 16) | (g << 8) | b;
                const Hct hct = Hct::fromArgb(argb);
                const Argb solved = solveHctToArgb(hct.hue, hct.chroma, hct.tone);
                ASSERT_LE(channelDistance(argb, solved), 1)
                    << std::hex << argb << " came back as " << solved;
            }
        }
    }
}

bool onSrgbBoundary(std::uint32_t argb) {
    for (int shift : {16, 8, 0}) {
        const auto channel = (argb >> shift) & 0xFFu;
        if (channel == 0 || channel == 255) {
            return true;
        }
    }
    return false;
}

// Requests keep their tone and hue; chroma is lowered only where sRGB ends.
TEST(HctSolver, KeepsToneAndHueAndCutsChromaOnlyAtTheGamutEdge) {
    for (double hue = 15.0; hue < 360.0; hue += 30.0) {
        for (double chroma : {0.0, 10.0, 20.0, 36.0, 50.0, 84.0, 100.0, 200.0}) {
            for (double tone = 20.0; tone <= 80.0; tone += 10.0) {
                const Hct result = Hct::from(hue, chroma, tone);
                SCOPED_TRACE(testing::Message()
                             << "hue " << hue << " chroma " << chroma << " tone " << tone);
                EXPECT_NEAR(result.tone, tone, 0.5);
                EXPECT_LE(result.chroma, chroma + 2.5);
                // A grey has no meaningful hue, so zero-chroma requests skip the hue check.
                if (chroma > 0.0) {
                    // Hue is a circle, so the error is the shorter way round: for 345 asked and 2
                    // returned, the difference 343 becomes 180 - |343 - 180| = 17.
                    const double hueError = 180.0 - std::abs(std::abs(result.hue - hue) - 180.0);
                    EXPECT_LE(hueError, 4.0);
                }
                // A loss within 2.5 counts as solver tolerance; a larger one is accepted only if
                // some channel is at 0 or 255.
                if (result.chroma < chroma - 2.5) {
                    EXPECT_TRUE(onSrgbBoundary(result.argb)) << std::hex << result.argb;
                }
            }
        }
    }
}

TEST(HctSolver, GreysAndTheEndsOfTheToneScaleAreNeutral) {
    // At tone 0 and 100 the requested chroma of 50 has to give way entirely.
    EXPECT_EQ(solveHctToArgb(120.0, 50.0, 0.0), 0xFF000000u);
    EXPECT_EQ(solveHctToArgb(120.0, 50.0, 100.0), 0xFFFFFFFFu);
    const Argb grey = solveHctToArgb(300.0, 0.0, 50.0);
    EXPECT_EQ((grey >> 16) & 0xFFu, grey & 0xFFu);
    EXPECT_EQ((grey >> 8) & 0xFFu, grey & 0xFFu);
}

} // namespace
} // namespace velmora::material
