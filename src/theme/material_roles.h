// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#pragma once

#include "dynamic_color.h"

// The Material 3 colour roles as the tonal-spot variant defines them: palette, preferred
// tone in light and dark, the background each must stand out from, and paired roles.
namespace velmora::material::roles {

extern const DynamicColor background, onBackground;
extern const DynamicColor surface, surfaceDim, surfaceBright;
extern const DynamicColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
extern const DynamicColor surfaceContainerHigh, surfaceContainerHighest;
extern const DynamicColor onSurface, surfaceVariant, onSurfaceVariant;
extern const DynamicColor inverseSurface, inverseOnSurface, inversePrimary;
extern const DynamicColor outline, outlineVariant, shadow, scrim, surfaceTint;
extern const DynamicColor primary, onPrimary, primaryContainer, onPrimaryContainer;
extern const DynamicColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
extern const DynamicColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
extern const DynamicColor error, onError, errorContainer, onErrorContainer;

} // namespace velmora::material::roles
