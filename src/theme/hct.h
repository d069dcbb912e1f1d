// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#pragma once

#include "color_utils.h"

// HCT: CAM16 hue and chroma with L* as tone, the colour space Material 3 builds palettes in.
namespace velmora::material {

struct Hct {
    double hue;
    double chroma;
    double tone;
    Argb argb;

    static Hct fromArgb(Argb argb);
    // The sRGB colour nearest the request: hue and tone are kept, chroma is reduced to
    // the most that colour can carry.
    static Hct from(double hue, double chroma, double tone);
};

} // namespace velmora::material
