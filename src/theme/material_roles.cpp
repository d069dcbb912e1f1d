// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#include "material_roles.h"

namespace velmora::material::roles {
namespace {

// Contrast ratios (low, normal, medium, high) shared by many roles.
constexpr ContrastCurve kText{4.5, 7, 11, 21};
// Medium and high both ask 7, so an accent is held to no stronger ratio at the highest level than
// at medium.
constexpr ContrastCurve kAccent{3, 4.5, 7, 7};
// onSurfaceVariant uses this curve too, so a change here reaches beyond the containers.
constexpr ContrastCurve kOnContainer{3, 4.5, 7, 11};
// A ratio of 1 is met by any two tones, so at low and normal contrast nothing pushes a container
// away from its surface. From medium on it must reach 3, then 4.5. outlineVariant shares the
// curve.
constexpr ContrastCurve kContainer{1, 1, 3, 4.5};
// Each colour keeps this much tone away from its container.
constexpr double kContainerDelta = 10.0;

// The preferred tone: one for light schemes, one for dark ones.
double byMode(const DynamicScheme& s, double light, double dark) {
    // Both tones are computed before the call, even the one for the mode not in use, so they must
    // depend on nothing but the scheme.
    return s.isDark ? dark : light;
}

// The surfaces pass tones here, not contrast ratios: {87, 87, 80, 75} reads as tone 87 at normal
// contrast and 75 at high.
double byLevel(const DynamicScheme& s, ContrastCurve curve) {
    return curve.at(s.contrastLevel);
}

// Gives a fixed role the same signature as highestSurface, so both fit the background field. The
// role is a template argument bound by address, which needs no capture and no finished definition.
template <const DynamicColor& Role> const DynamicColor& on(const DynamicScheme&) {
    return Role;
}

// The surface with the most contrast to foregrounds: the dimmest in light, brightest in dark.
const DynamicColor& highestSurface(const DynamicScheme& s) {
    // At normal contrast this is tone 87 in light and 24 in dark. No container level lies nearer
    // the foregrounds, so a ratio reached here is also reached on surface and its containers.
    return s.isDark ? surfaceBright : surfaceDim;
}

// Both members of a family name the same pair in the same order, container first. The preferred
// tones, 40 and 90 in light or 80 and 30 in dark, are 50 apart, well beyond the required 10.
template <const DynamicColor& Container, const DynamicColor& Accent>
ToneDeltaPair containerPair(const DynamicScheme&) {
    return {&Container, &Accent, kContainerDelta, TonePolarity::Nearer, false};
}

// A pointer to a member, not to a palette: the role only says which field to read, so one constant
// role serves every scheme.
constexpr auto kNeutral = &DynamicScheme::neutral;
constexpr auto kNeutralVariant = &DynamicScheme::neutralVariant;

} // namespace

// Constant-initialised, so a scheme can be computed even during static initialisation.

// Surfaces.
constinit const DynamicColor background{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, 98, 6); },
    .isBackground = true,
};
// The ratios are lower than kText because the preferred tones already exceed them: 10 on 98 gives
// about 16:1.
constinit const DynamicColor onBackground{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, 10, 90); },
    .background = on<background>,
    .contrastCurve = ContrastCurve{3, 3, 4.5, 7},
};
// The same tones as background, with no dependence on the contrast level.
constinit const DynamicColor surface{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, 98, 6); },
    .isBackground = true,
};
// Only the light tone moves with contrast; in dark this equals surface.
constinit const DynamicColor surfaceDim{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, byLevel(s, {87, 87, 80, 75}), 6); },
    .isBackground = true,
};
// The mirror of surfaceDim: it equals surface in light, and only the dark tone moves.
constinit const DynamicColor surfaceBright{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, 98, byLevel(s, {24, 24, 29, 34})); },
    .isBackground = true,
};
// In dark this sinks towards black as contrast rises while the other containers grow lighter, so
// the steps between them widen.
constinit const DynamicColor surfaceContainerLowest{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, 100, byLevel(s, {4, 4, 2, 0})); },
    .isBackground = true,
};
constinit const DynamicColor surfaceContainerLow{
    .palette = kNeutral,
    .tone =
        [](const DynamicScheme& s) {
            return byMode(s, byLevel(s, {96, 96, 96, 95}), byLevel(s, {10, 10, 11, 12}));
        },
    .isBackground = true,
};
constinit const DynamicColor surfaceContainer{
    .palette = kNeutral,
    .tone =
        [](const DynamicScheme& s) {
            return byMode(s, byLevel(s, {94, 94, 92, 90}), byLevel(s, {12, 12, 16, 20}));
        },
    .isBackground = true,
};
constinit const DynamicColor surfaceContainerHigh{
    .palette = kNeutral,
    .tone =
        [](const DynamicScheme& s) {
            return byMode(s, byLevel(s, {92, 92, 88, 85}), byLevel(s, {17, 17, 21, 25}));
        },
    .isBackground = true,
};
// The last container step must stay between surface and highestSurface. At high contrast that
// holds with 80 against 75 in light and 30 against 34 in dark.
constinit const DynamicColor surfaceContainerHighest{
    .palette = kNeutral,
    .tone =
        [](const DynamicScheme& s) {
            return byMode(s, byLevel(s, {90, 90, 84, 80}), byLevel(s, {22, 22, 26, 30}));
        },
    .isBackground = true,
};
// Tone 10 on 87 gives about 12:1, above the 7 asked at normal. At medium the surface drops to 80
// and the ratio to about 10:1, so the preferred tone alone no longer meets 11.
constinit const DynamicColor onSurface{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, 10, 90); },
    .background = highestSurface,
    .contrastCurve = kText,
};
// Fixed at every contrast level. In dark its 30 is lighter than surfaceBright's 24 at normal, so
// highestSurface does not stand for this role.
constinit const DynamicColor surfaceVariant{
    .palette = kNeutralVariant,
    .tone = [](const DynamicScheme& s) { return byMode(s, 90, 30); },
    .isBackground = true,
};
constinit const DynamicColor onSurfaceVariant{
    .palette = kNeutralVariant,
    .tone = [](const DynamicScheme& s) { return byMode(s, 30, 80); },
    .background = highestSurface,
    .contrastCurve = kOnContainer,
};
// Light and dark are swapped against surface, and the tone ignores the contrast level, which gives
// inverseOnSurface and inversePrimary a steady background.
constinit const DynamicColor inverseSurface{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, 20, 90); },
};
constinit const DynamicColor inverseOnSurface{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, 95, 20); },
    .background = on<inverseSurface>,
    .contrastCurve = kText,
};
// Tone 50 on 87 gives about 3.2:1, just above the 3 asked at normal, so a darker surfaceDim or a
// lighter outline would soon fall below it.
constinit const DynamicColor outline{
    .palette = kNeutralVariant,
    .tone = [](const DynamicScheme& s) { return byMode(s, 50, 60); },
    .background = highestSurface,
    .contrastCurve = ContrastCurve{1.5, 3, 4.5, 7},
};
// Meant to be faint at normal contrast: 80 on 87 is only about 1.2:1, which kContainer accepts
// until medium asks for 3.
constinit const DynamicColor outlineVariant{
    .palette = kNeutralVariant,
    .tone = [](const DynamicScheme& s) { return byMode(s, 80, 30); },
    .background = highestSurface,
    .contrastCurve = kContainer,
};
// Tone 0 is black whatever the hue, so the mode and the palette make no difference.
constinit const DynamicColor shadow{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, 0, 0); },
};
constinit const DynamicColor scrim{
    .palette = kNeutral,
    .tone = [](const DynamicScheme& s) { return byMode(s, 0, 0); },
};
// Starts from primary's tones but has no curve or pair, so it stays at 40 or 80 even where primary
// is moved.
constinit const DynamicColor surfaceTint{
    .palette = &DynamicScheme::primary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 40, 80); },
    .isBackground = true,
};

// Primary.
constinit const DynamicColor primary{
    .palette = &DynamicScheme::primary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 40, 80); },
    .isBackground = true,
    .background = highestSurface,
    .contrastCurve = kAccent,
    .toneDeltaPair = containerPair<primaryContainer, primary>,
};
// Measured against primary, not a surface, so it depends on the tone primary ends up with. In
// dark, 20 on 80 gives about 7.7:1, above the 7 asked.
constinit const DynamicColor onPrimary{
    .palette = &DynamicScheme::primary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 100, 20); },
    .background = on<primary>,
    .contrastCurve = kText,
};
constinit const DynamicColor primaryContainer{
    .palette = &DynamicScheme::primary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 90, 30); },
    .isBackground = true,
    .background = highestSurface,
    .contrastCurve = kContainer,
    .toneDeltaPair = containerPair<primaryContainer, primary>,
};
// Tone 30 on 90 gives about 7:1 in light, so the 4.5 asked at normal leaves the preferred tone
// alone.
constinit const DynamicColor onPrimaryContainer{
    .palette = &DynamicScheme::primary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 30, 90); },
    .background = on<primaryContainer>,
    .contrastCurve = kOnContainer,
};
// Primary's tones for the opposite mode, since inverseSurface is itself the opposite of surface.
constinit const DynamicColor inversePrimary{
    .palette = &DynamicScheme::primary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 80, 40); },
    .background = on<inverseSurface>,
    .contrastCurve = kAccent,
};

// Secondary.
constinit const DynamicColor secondary{
    .palette = &DynamicScheme::secondary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 40, 80); },
    .isBackground = true,
    .background = highestSurface,
    .contrastCurve = kAccent,
    .toneDeltaPair = containerPair<secondaryContainer, secondary>,
};
// The four accent families share tones, curves and pairing and differ only in palette, so a change
// to one belongs in all four.
constinit const DynamicColor onSecondary{
    .palette = &DynamicScheme::secondary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 100, 20); },
    .background = on<secondary>,
    .contrastCurve = kText,
};
constinit const DynamicColor secondaryContainer{
    .palette = &DynamicScheme::secondary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 90, 30); },
    .isBackground = true,
    .background = highestSurface,
    .contrastCurve = kContainer,
    .toneDeltaPair = containerPair<secondaryContainer, secondary>,
};
constinit const DynamicColor onSecondaryContainer{
    .palette = &DynamicScheme::secondary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 30, 90); },
    .background = on<secondaryContainer>,
    .contrastCurve = kOnContainer,
};

// Tertiary.
constinit const DynamicColor tertiary{
    .palette = &DynamicScheme::tertiary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 40, 80); },
    .isBackground = true,
    .background = highestSurface,
    .contrastCurve = kAccent,
    .toneDeltaPair = containerPair<tertiaryContainer, tertiary>,
};
constinit const DynamicColor onTertiary{
    .palette = &DynamicScheme::tertiary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 100, 20); },
    .background = on<tertiary>,
    .contrastCurve = kText,
};
// Names itself in its own pair, which works because only its address is used.
constinit const DynamicColor tertiaryContainer{
    .palette = &DynamicScheme::tertiary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 90, 30); },
    .isBackground = true,
    .background = highestSurface,
    .contrastCurve = kContainer,
    .toneDeltaPair = containerPair<tertiaryContainer, tertiary>,
};
constinit const DynamicColor onTertiaryContainer{
    .palette = &DynamicScheme::tertiary,
    .tone = [](const DynamicScheme& s) { return byMode(s, 30, 90); },
    .background = on<tertiaryContainer>,
    .contrastCurve = kOnContainer,
};

// Error.
constinit const DynamicColor error{
    .palette = &DynamicScheme::error,
    .tone = [](const DynamicScheme& s) { return byMode(s, 40, 80); },
    .isBackground = true,
    .background = highestSurface,
    .contrastCurve = kAccent,
    .toneDeltaPair = containerPair<errorContainer, error>,
};
constinit const DynamicColor onError{
    .palette = &DynamicScheme::error,
    .tone = [](const DynamicScheme& s) { return byMode(s, 100, 20); },
    .background = on<error>,
    .contrastCurve = kText,
};
// Follows the contrast level like the other containers, but its palette does not come from the
// seed's hue.
constinit const DynamicColor errorContainer{
    .palette = &DynamicScheme::error,
    .tone = [](const DynamicScheme& s) { return byMode(s, 90, 30); },
    .isBackground = true,
    .background = highestSurface,
    .contrastCurve = kContainer,
    .toneDeltaPair = containerPair<errorContainer, error>,
};
constinit const DynamicColor onErrorContainer{
    .palette = &DynamicScheme::error,
    .tone = [](const DynamicScheme& s) { return byMode(s, 30, 90); },
    .background = on<errorContainer>,
    .contrastCurve = kOnContainer,
};

} // namespace velmora::material::roles
