// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#include "tonal_palette.h"

#include "hct_solver.h"

namespace velmora::material {

Argb TonalPalette::argbAt(double tone) const {
    return solveHctToArgb(hue_, chroma_, tone);
}

} // namespace velmora::material
