// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#include "hct.h"
#include "hct_solver.h"

#include "cam16.h"
#include "color_utils.h"

namespace velmora::material {

Hct Hct::fromArgb(Argb argb) {
    const Cam16 cam = Cam16::fromArgb(argb);
    return Hct{cam.hue, cam.chroma, lstarFromArgb(argb), argb};
}

Hct Hct::from(double hue, double chroma, double tone) {
    return fromArgb(solveHctToArgb(hue, chroma, tone));
}

} // namespace velmora::material
