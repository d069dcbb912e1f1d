// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#pragma once

#include "color_utils.h"
#include "dynamic_color.h"
#include "material_scheme.h"

// The tonal-spot variant: a calm scheme of mostly the seed's hue. The app itself uses the light,
// standard-contrast scheme, and the dark one on desktops that prefer a dark appearance; the
// other contrast levels are kept for the comparison with the reference.
namespace velmora::material {

DynamicScheme tonalSpotPalettes(Argb seed, bool isDark, double contrastLevel);
Scheme tonalSpotScheme(Argb seed, bool isDark, double contrastLevel);
Scheme lightTonalSpotScheme(Argb seed);

} // namespace velmora::material
