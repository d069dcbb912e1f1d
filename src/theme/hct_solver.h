// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#pragma once

#include "color_utils.h"

namespace velmora::material {

// The ARGB of the colour with the given hue (degrees), chroma (CAM16) and tone (L*). When
// the request lies outside sRGB the hue and tone are kept and chroma is cut to the gamut.
Argb solveHctToArgb(double hueDegrees, double chroma, double lstar);

} // namespace velmora::material
