// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#pragma once

// WCAG contrast between tones (L*), and the tones that reach a wanted contrast.
namespace velmora::material {

double ratioOfTones(double toneA, double toneB);
// The lightest / darkest tone reaching `ratio` against `tone`, or -1 when none does.
double lighterTone(double tone, double ratio);
double darkerTone(double tone, double ratio);
// As above, but answering white / black when the ratio is out of reach.
double lighterToneOrWhite(double tone, double ratio);
double darkerToneOrBlack(double tone, double ratio);

} // namespace velmora::material
