#include "material_scheme.h"

#include "color_utils.h"
#include "hct.h"
#include "material_roles.h"
#include "tonal_spot.h"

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

DynamicScheme tonalSpotPalettes(std::uint32_t seedArgb, bool isDark, double contrastLevel) {
    const Hct source = Hct::fromArgb(seedArgb);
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

Scheme tonalSpotScheme(std::uint32_t seedArgb, bool isDark, double contrastLevel) {
    const DynamicScheme s = tonalSpotPalettes(seedArgb, isDark, contrastLevel);
    using namespace roles;
    const auto c = [&s](const DynamicColor& role) { return role.argbIn(s); };
    Scheme out{};
    out.primary = c(primary);
    out.onPrimary = c(onPrimary);
    out.primaryContainer = c(primaryContainer);
    out.onPrimaryContainer = c(onPrimaryContainer);
    out.secondary = c(secondary);
    out.onSecondary = c(onSecondary);
    out.secondaryContainer = c(secondaryContainer);
    out.onSecondaryContainer = c(onSecondaryContainer);
    out.tertiary = c(tertiary);
    out.onTertiary = c(onTertiary);
    out.tertiaryContainer = c(tertiaryContainer);
    out.onTertiaryContainer = c(onTertiaryContainer);
    out.error = c(error);
    out.onError = c(onError);
    out.errorContainer = c(errorContainer);
    out.onErrorContainer = c(onErrorContainer);
    out.background = c(background);
    out.onBackground = c(onBackground);
    out.surface = c(surface);
    out.onSurface = c(onSurface);
    out.surfaceVariant = c(surfaceVariant);
    out.onSurfaceVariant = c(onSurfaceVariant);
    out.surfaceDim = c(surfaceDim);
    out.surfaceBright = c(surfaceBright);
    out.surfaceContainerLowest = c(surfaceContainerLowest);
    out.surfaceContainerLow = c(surfaceContainerLow);
    out.surfaceContainer = c(surfaceContainer);
    out.surfaceContainerHigh = c(surfaceContainerHigh);
    out.surfaceContainerHighest = c(surfaceContainerHighest);
    out.outline = c(outline);
    out.outlineVariant = c(outlineVariant);
    out.shadow = c(shadow);
    out.scrim = c(scrim);
    out.surfaceTint = c(surfaceTint);
    out.inverseSurface = c(inverseSurface);
    out.inverseOnSurface = c(inverseOnSurface);
    out.inversePrimary = c(inversePrimary);
    return out;
}

Scheme lightTonalSpotScheme(std::uint32_t seedArgb) {
    return tonalSpotScheme(seedArgb, /*isDark=*/false, /*contrastLevel=*/0.0);
}

} // namespace velmora::material
