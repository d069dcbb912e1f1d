#pragma once

#include <cstdint>

// HCT: CAM16 hue and chroma with L* as tone, the colour space Material 3 builds palettes in.
namespace velmora::material {

struct Hct {
    double hue;
    double chroma;
    double tone;
    std::uint32_t argb;

    static Hct fromArgb(std::uint32_t argb);
    // The sRGB colour nearest the request: hue and tone are kept, chroma is reduced to
    // the most that colour can carry.
    static Hct from(double hue, double chroma, double tone);
};

// The ARGB of the colour with the given hue (degrees), chroma (CAM16) and tone (L*). When
// the request lies outside sRGB the hue and tone are kept and chroma is cut to the gamut.
std::uint32_t solveHctToArgb(double hueDegrees, double chroma, double lstar);

} // namespace velmora::material
