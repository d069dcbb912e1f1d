// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#pragma once

#include "color_utils.h"

#include <span>
#include <string_view>

namespace velmora::material {

struct DynamicColor;
struct DynamicScheme;

// Every colour role of a Material 3 scheme.
struct Scheme {
    Argb primary, onPrimary, primaryContainer, onPrimaryContainer;
    Argb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    Argb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    Argb error, onError, errorContainer, onErrorContainer;
    Argb background, onBackground;
    Argb surface, onSurface, surfaceVariant, onSurfaceVariant;
    Argb surfaceDim, surfaceBright;
    Argb surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    Argb surfaceContainerHigh, surfaceContainerHighest;
    Argb outline, outlineVariant, shadow, scrim, surfaceTint;
    Argb inverseSurface, inverseOnSurface, inversePrimary;
};

// One role: the name Material (and QML) calls it by, its field in Scheme, and the rule that
// computes it.
struct SchemeRole {
    std::string_view name;
    Argb Scheme::* member;
    const DynamicColor* color;
};

// Every field of Scheme, once each. The scheme's construction, its QML properties and the
// comparison with the reference library all walk this one list.
std::span<const SchemeRole> schemeRoles();

// The colour of every role for one set of palettes, mode and contrast level.
Scheme schemeFrom(const DynamicScheme& palettes);

} // namespace velmora::material
