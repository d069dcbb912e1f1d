// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#pragma once

#include "color_utils.h"

// A Material tonal palette: one hue and chroma, any tone from 0 (black) to 100 (white).
namespace velmora::material {

class TonalPalette {
  public:
    TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    // The palette's colour at `tone`, with chroma cut where sRGB cannot carry it.
    Argb argbAt(double tone) const;

  private:
    double hue_;
    double chroma_;
};

} // namespace velmora::material
