// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#pragma once

#include "color_utils.h"

#include <array>

// CAM16 colour appearance: the hue and colourfulness a viewer perceives.
namespace velmora::material {

// The viewing environment every Material colour is judged in: D65 white, an average
// surround, a mid-grey background and the adapting luminance of a typical screen.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc;
    std::array<double, 3> rgbD;
    double fl, fLRoot, z;

    static const ViewingConditions& standard();
};

struct Cam16 {
    double hue;    // degrees, [0, 360)
    double chroma; // CAM16 C

    static Cam16 fromArgb(Argb argb);
};

} // namespace velmora::material
