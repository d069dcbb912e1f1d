#pragma once

#include <cstdint>

namespace velmora::material {

// Every colour role of a Material 3 light scheme, as opaque ARGB (0xAARRGGBB).
struct Scheme {
    std::uint32_t primary, onPrimary, primaryContainer, onPrimaryContainer;
    std::uint32_t secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    std::uint32_t tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    std::uint32_t error, onError, errorContainer, onErrorContainer;
    std::uint32_t background, onBackground;
    std::uint32_t surface, onSurface, surfaceVariant, onSurfaceVariant;
    std::uint32_t surfaceDim, surfaceBright;
    std::uint32_t surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    std::uint32_t surfaceContainerHigh, surfaceContainerHighest;
    std::uint32_t outline, outlineVariant, shadow, scrim, surfaceTint;
    std::uint32_t inverseSurface, inverseOnSurface, inversePrimary;
};

// The light "tonal spot" scheme that Material 3 derives from one seed colour.
Scheme lightTonalSpotScheme(std::uint32_t seedArgb);

} // namespace velmora::material
