// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#pragma once

#include "color_utils.h"
#include "tonal_palette.h"

// Colour roles whose tone depends on the scheme: each role starts from a preferred tone and
// moves until it reaches the contrast its background and its partner role demand.
namespace velmora::material {

struct DynamicScheme {
    bool isDark;
    // -1 (least) .. 0 (standard) .. 1 (most contrast).
    double contrastLevel;
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;
};

// The contrast ratio a role needs against its background at each contrast level.
struct ContrastCurve {
    double low, normal, medium, high;

    double at(double contrastLevel) const;
};

struct DynamicColor;

enum class TonePolarity { Darker, Lighter, Nearer, Farther };

// Two roles, such as a colour and its container, that keep at least `delta` tone apart.
struct ToneDeltaPair {
    const DynamicColor* roleA;
    const DynamicColor* roleB;
    double delta;
    TonePolarity polarity;
    bool stayTogether;
};

using ToneRule = double (*)(const DynamicScheme&);
using ColorRule = const DynamicColor& (*)(const DynamicScheme&);
using PairRule = ToneDeltaPair (*)(const DynamicScheme&);

struct DynamicColor {
    TonalPalette DynamicScheme::* palette;
    ToneRule tone;
    bool isBackground = false;
    ColorRule background = nullptr;
    ContrastCurve contrastCurve{};
    PairRule toneDeltaPair = nullptr;

    double toneIn(const DynamicScheme& scheme) const;
    Argb argbIn(const DynamicScheme& scheme) const;
};

// The tone of a foreground on `backgroundTone` that best reaches `ratio`.
double foregroundTone(double backgroundTone, double ratio);

} // namespace velmora::material
