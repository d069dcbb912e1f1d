#include "material_roles.h"

namespace velmora::material::roles {
namespace {

// Contrast ratios (low, normal, medium, high) shared by many roles.
constexpr ContrastCurve kText{4.5, 7, 11, 21};
constexpr ContrastCurve kAccent{3, 4.5, 7, 7};
constexpr ContrastCurve kOnContainer{3, 4.5, 7, 11};
constexpr ContrastCurve kContainer{1, 1, 3, 4.5};
// Each colour keeps this much tone away from its container.
constexpr double kContainerDelta = 10.0;

// The preferred tone: one for light schemes, one for dark ones.
double byMode(const DynamicScheme& s, double light, double dark) {
    return s.isDark ? dark : light;
}

double byLevel(const DynamicScheme& s, ContrastCurve curve) {
    return curve.at(s.contrastLevel);
}

template <const DynamicColor& Role> const DynamicColor& on(const DynamicScheme&) {
    return Role;
}

// The surface with the most contrast to foregrounds: the dimmest in light, brightest in dark.
const DynamicColor& highestSurface(const DynamicScheme& s) {
    return s.isDark ? surfaceBright : surfaceDim;
}

template <const DynamicColor& Container, const DynamicColor& Accent>
ToneDeltaPair containerPair(const DynamicScheme&) {
    return {&Container, &Accent, kContainerDelta, TonePolarity::Nearer, false};
}

constexpr auto kNeutral = &DynamicScheme::neutral;
constexpr auto kNeutralVariant = &DynamicScheme::neutralVariant;

} // namespace

// Surfaces.
const DynamicColor background{kNeutral, [](const DynamicScheme& s) { return byMode(s, 98, 6); },
                              true};
const DynamicColor onBackground{kNeutral,
                                [](const DynamicScheme& s) { return byMode(s, 10, 90); },
                                false,
                                on<background>,
                                {3, 3, 4.5, 7}};
const DynamicColor surface{kNeutral, [](const DynamicScheme& s) { return byMode(s, 98, 6); }, true};
const DynamicColor surfaceDim{kNeutral,
                              [](const DynamicScheme& s) {
                                  return byMode(s, byLevel(s, ContrastCurve{87, 87, 80, 75}), 6);
                              },
                              true};
const DynamicColor surfaceBright{
    kNeutral,
    [](const DynamicScheme& s) {
        return byMode(s, 98, byLevel(s, ContrastCurve{24, 24, 29, 34}));
    },
    true};
const DynamicColor surfaceContainerLowest{
    kNeutral,
    [](const DynamicScheme& s) {
        return byMode(s, 100, byLevel(s, ContrastCurve{4, 4, 2, 0}));
    },
    true};
const DynamicColor surfaceContainerLow{kNeutral,
                                       [](const DynamicScheme& s) {
                                           return byMode(s,
                                                         byLevel(s, ContrastCurve{96, 96, 96, 95}),
                                                         byLevel(s, ContrastCurve{10, 10, 11, 12}));
                                       },
                                       true};
const DynamicColor surfaceContainer{kNeutral,
                                    [](const DynamicScheme& s) {
                                        return byMode(s, byLevel(s, ContrastCurve{94, 94, 92, 90}),
                                                      byLevel(s, ContrastCurve{12, 12, 16, 20}));
                                    },
                                    true};
const DynamicColor surfaceContainerHigh{kNeutral,
                                        [](const DynamicScheme& s) {
                                            return byMode(
                                                s, byLevel(s, ContrastCurve{92, 92, 88, 85}),
                                                byLevel(s, ContrastCurve{17, 17, 21, 25}));
                                        },
                                        true};
const DynamicColor surfaceContainerHighest{kNeutral,
                                           [](const DynamicScheme& s) {
                                               return byMode(
                                                   s, byLevel(s, ContrastCurve{90, 90, 84, 80}),
                                                   byLevel(s, ContrastCurve{22, 22, 26, 30}));
                                           },
                                           true};
const DynamicColor onSurface{kNeutral, [](const DynamicScheme& s) { return byMode(s, 10, 90); },
                             false, highestSurface, kText};
const DynamicColor surfaceVariant{kNeutralVariant,
                                  [](const DynamicScheme& s) { return byMode(s, 90, 30); }, true};
const DynamicColor onSurfaceVariant{kNeutralVariant,
                                    [](const DynamicScheme& s) { return byMode(s, 30, 80); }, false,
                                    highestSurface, kOnContainer};
const DynamicColor inverseSurface{kNeutral,
                                  [](const DynamicScheme& s) { return byMode(s, 20, 90); }};
const DynamicColor inverseOnSurface{kNeutral,
                                    [](const DynamicScheme& s) { return byMode(s, 95, 20); }, false,
                                    on<inverseSurface>, kText};
const DynamicColor outline{kNeutralVariant,
                           [](const DynamicScheme& s) { return byMode(s, 50, 60); },
                           false,
                           highestSurface,
                           {1.5, 3, 4.5, 7}};
const DynamicColor outlineVariant{kNeutralVariant,
                                  [](const DynamicScheme& s) { return byMode(s, 80, 30); }, false,
                                  highestSurface, kContainer};
const DynamicColor shadow{kNeutral, [](const DynamicScheme& s) { return byMode(s, 0, 0); }};
const DynamicColor scrim{kNeutral, [](const DynamicScheme& s) { return byMode(s, 0, 0); }};
const DynamicColor surfaceTint{&DynamicScheme::primary,
                               [](const DynamicScheme& s) { return byMode(s, 40, 80); }, true};

// Primary.
const DynamicColor primary{&DynamicScheme::primary,
                           [](const DynamicScheme& s) { return byMode(s, 40, 80); },
                           true,
                           highestSurface,
                           kAccent,
                           containerPair<primaryContainer, primary>};
const DynamicColor onPrimary{&DynamicScheme::primary,
                             [](const DynamicScheme& s) { return byMode(s, 100, 20); }, false,
                             on<primary>, kText};
const DynamicColor primaryContainer{&DynamicScheme::primary,
                                    [](const DynamicScheme& s) { return byMode(s, 90, 30); },
                                    true,
                                    highestSurface,
                                    kContainer,
                                    containerPair<primaryContainer, primary>};
const DynamicColor onPrimaryContainer{&DynamicScheme::primary,
                                      [](const DynamicScheme& s) { return byMode(s, 30, 90); },
                                      false, on<primaryContainer>, kOnContainer};
const DynamicColor inversePrimary{&DynamicScheme::primary,
                                  [](const DynamicScheme& s) { return byMode(s, 80, 40); }, false,
                                  on<inverseSurface>, kAccent};

// Secondary.
const DynamicColor secondary{&DynamicScheme::secondary,
                             [](const DynamicScheme& s) { return byMode(s, 40, 80); },
                             true,
                             highestSurface,
                             kAccent,
                             containerPair<secondaryContainer, secondary>};
const DynamicColor onSecondary{&DynamicScheme::secondary,
                               [](const DynamicScheme& s) { return byMode(s, 100, 20); }, false,
                               on<secondary>, kText};
const DynamicColor secondaryContainer{&DynamicScheme::secondary,
                                      [](const DynamicScheme& s) { return byMode(s, 90, 30); },
                                      true,
                                      highestSurface,
                                      kContainer,
                                      containerPair<secondaryContainer, secondary>};
const DynamicColor onSecondaryContainer{&DynamicScheme::secondary,
                                        [](const DynamicScheme& s) { return byMode(s, 30, 90); },
                                        false, on<secondaryContainer>, kOnContainer};

// Tertiary.
const DynamicColor tertiary{&DynamicScheme::tertiary,
                            [](const DynamicScheme& s) { return byMode(s, 40, 80); },
                            true,
                            highestSurface,
                            kAccent,
                            containerPair<tertiaryContainer, tertiary>};
const DynamicColor onTertiary{&DynamicScheme::tertiary,
                              [](const DynamicScheme& s) { return byMode(s, 100, 20); }, false,
                              on<tertiary>, kText};
const DynamicColor tertiaryContainer{&DynamicScheme::tertiary,
                                     [](const DynamicScheme& s) { return byMode(s, 90, 30); },
                                     true,
                                     highestSurface,
                                     kContainer,
                                     containerPair<tertiaryContainer, tertiary>};
const DynamicColor onTertiaryContainer{&DynamicScheme::tertiary,
                                       [](const DynamicScheme& s) { return byMode(s, 30, 90); },
                                       false, on<tertiaryContainer>, kOnContainer};

// Error.
const DynamicColor error{&DynamicScheme::error,
                         [](const DynamicScheme& s) { return byMode(s, 40, 80); },
                         true,
                         highestSurface,
                         kAccent,
                         containerPair<errorContainer, error>};
const DynamicColor onError{&DynamicScheme::error,
                           [](const DynamicScheme& s) { return byMode(s, 100, 20); }, false,
                           on<error>, kText};
const DynamicColor errorContainer{&DynamicScheme::error,
                                  [](const DynamicScheme& s) { return byMode(s, 90, 30); },
                                  true,
                                  highestSurface,
                                  kContainer,
                                  containerPair<errorContainer, error>};
const DynamicColor onErrorContainer{&DynamicScheme::error,
                                    [](const DynamicScheme& s) { return byMode(s, 30, 90); }, false,
                                    on<errorContainer>, kOnContainer};

} // namespace velmora::material::roles
