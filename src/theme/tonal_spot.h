#pragma once

#include "dynamic_color.h"
#include "material_scheme.h"

#include <cstdint>

// The tonal-spot variant in any mode and contrast level; the app itself uses the light,
// standard-contrast scheme.
namespace velmora::material {

DynamicScheme tonalSpotPalettes(std::uint32_t seedArgb, bool isDark, double contrastLevel);
Scheme tonalSpotScheme(std::uint32_t seedArgb, bool isDark, double contrastLevel);

} // namespace velmora::material
