// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#include "material_scheme.h"

#include "dynamic_color.h"
#include "material_roles.h"

#include <array>

namespace velmora::material {
namespace {

using namespace roles;

// Each row ties a name to a field of Scheme and to the role that fills it; the unqualified
// &primary is the role from the roles namespace. The size check below compares counts only, so the
// three parts of a row must be matched by hand. A new role needs its field, its definition, a row
// here and a larger array size.
const std::array<SchemeRole, 37> kRoles{{
    {"primary", &Scheme::primary, &primary},
    {"onPrimary", &Scheme::onPrimary, &onPrimary},
    {"primaryContainer", &Scheme::primaryContainer, &primaryContainer},
    {"onPrimaryContainer", &Scheme::onPrimaryContainer, &onPrimaryContainer},
    {"secondary", &Scheme::secondary, &secondary},
    {"onSecondary", &Scheme::onSecondary, &onSecondary},
    {"secondaryContainer", &Scheme::secondaryContainer, &secondaryContainer},
    {"onSecondaryContainer", &Scheme::onSecondaryContainer, &onSecondaryContainer},
    {"tertiary", &Scheme::tertiary, &tertiary},
    {"onTertiary", &Scheme::onTertiary, &onTertiary},
    {"tertiaryContainer", &Scheme::tertiaryContainer, &tertiaryContainer},
    {"onTertiaryContainer", &Scheme::onTertiaryContainer, &onTertiaryContainer},
    {"error", &Scheme::error, &error},
    {"onError", &Scheme::onError, &onError},
    {"errorContainer", &Scheme::errorContainer, &errorContainer},
    {"onErrorContainer", &Scheme::onErrorContainer, &onErrorContainer},
    {"background", &Scheme::background, &background},
    {"onBackground", &Scheme::onBackground, &onBackground},
    {"surface", &Scheme::surface, &surface},
    {"onSurface", &Scheme::onSurface, &onSurface},
    {"surfaceVariant", &Scheme::surfaceVariant, &surfaceVariant},
    {"onSurfaceVariant", &Scheme::onSurfaceVariant, &onSurfaceVariant},
    {"surfaceDim", &Scheme::surfaceDim, &surfaceDim},
    {"surfaceBright", &Scheme::surfaceBright, &surfaceBright},
    {"surfaceContainerLowest", &Scheme::surfaceContainerLowest, &surfaceContainerLowest},
    {"surfaceContainerLow", &Scheme::surfaceContainerLow, &surfaceContainerLow},
    {"surfaceContainer", &Scheme::surfaceContainer, &surfaceContainer},
    {"surfaceContainerHigh", &Scheme::surfaceContainerHigh, &surfaceContainerHigh},
    {"surfaceContainerHighest", &Scheme::surfaceContainerHighest, &surfaceContainerHighest},
    {"outline", &Scheme::outline, &outline},
    {"outlineVariant", &Scheme::outlineVariant, &outlineVariant},
    {"shadow", &Scheme::shadow, &shadow},
    {"scrim", &Scheme::scrim, &scrim},
    {"surfaceTint", &Scheme::surfaceTint, &surfaceTint},
    {"inverseSurface", &Scheme::inverseSurface, &inverseSurface},
    {"inverseOnSurface", &Scheme::inverseOnSurface, &inverseOnSurface},
    {"inversePrimary", &Scheme::inversePrimary, &inversePrimary},
}};

// A role missing from the table would leave its field black without any other sign.
static_assert(sizeof(Scheme) == kRoles.size() * sizeof(Argb));

} // namespace

// The span views the static table, so it stays valid while the program runs and costs no copy.
// Callers see the rows in table order.
std::span<const SchemeRole> schemeRoles() {
    return kRoles;
}

// Works only from the palettes, mode and contrast level passed in and keeps nothing between calls,
// so a change to any of them means building the whole scheme again.
Scheme schemeFrom(const DynamicScheme& palettes) {
    Scheme scheme{};
    // For the "primary" row, role.member selects scheme.primary and the primary role computes the
    // value. The member access binds tighter than the pointer-to-member operator, so no
    // parentheses are needed.
    for (const SchemeRole& role : kRoles)
        scheme.*role.member = role.color->argbIn(palettes);
    return scheme;
}

} // namespace velmora::material
