// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#include "tonal_spot.h"

#include "hct.h"

namespace velmora::material {
namespace {

// Chroma of each palette: a calm, mostly seed-hued scheme with tertiary turned 60 degrees.
constexpr double kPrimaryChroma = 36.0;
constexpr double kSecondaryChroma = 16.0;
constexpr double kTertiaryChroma = 24.0;
constexpr double kTertiaryHueShift = 60.0;
constexpr double kNeutralChroma = 6.0;
constexpr double kNeutralVariantChroma = 8.0;
constexpr double kErrorHue = 25.0;
constexpr double kErrorChroma = 84.0;

} // namespace

DynamicScheme tonalSpotPalettes(Argb seed, bool isDark, double contrastLevel) {
    const Hct source = Hct::fromArgb(seed);
    return DynamicScheme{
        .isDark = isDark,
        .contrastLevel = contrastLevel,
        .primary = TonalPalette(source.hue, kPrimaryChroma),
        .secondary = TonalPalette(source.hue, kSecondaryChroma),
        .tertiary = TonalPalette(sanitizeDegrees(source.hue + kTertiaryHueShift), kTertiaryChroma),
        .neutral = TonalPalette(source.hue, kNeutralChroma),
        .neutralVariant = TonalPalette(source.hue, kNeutralVariantChroma),
        .error = TonalPalette(kErrorHue, kErrorChroma),
    };
}

Scheme tonalSpotScheme(Argb seed, bool isDark, double contrastLevel) {
    return schemeFrom(tonalSpotPalettes(seed, isDark, contrastLevel));
}

Scheme lightTonalSpotScheme(Argb seed) {
    return tonalSpotScheme(seed, /*isDark=*/false, /*contrastLevel=*/0.0);
}

} // namespace velmora::material
