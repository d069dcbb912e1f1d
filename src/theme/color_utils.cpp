// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#include "color_utils.h"

#include <algorithm>
#include <cmath>

namespace velmora::material {
namespace {

// Converts colours between packed 8-bit sRGB, linear light, XYZ and L* with pure functions that
// share only constants. Paths towards a packed colour end in delinearized, which rounds and
// clamps, and argbFromRgb, which packs; paths away from it start with the channel getters and
// linearized. L* and luminance Y convert through labF and its inverse labInvf.
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

constexpr std::array<std::array<double, 3>, 3> kXyzToSrgb{{
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
}};

// Cube root above the threshold, straight line below it. Both pieces give 24 / 116 at the joint,
// which is L* 8, so the curve has no jump there.
double labF(double t) {
    if (t > kLabEpsilon) {
        return std::pow(t, 1.0 / 3.0);
    }
    return (kLabKappa * t + 16.0) / 116.0;
}

double labInvf(double ft) {
    const double ft3 = ft * ft * ft;
    if (ft3 > kLabEpsilon) {
        return ft3;
    }
    return (116.0 * ft - 16.0) / kLabKappa;
}

} // namespace

int redOf(Argb argb) {
    return static_cast<int>((argb >> 16) & 0xFFu);
}
int greenOf(Argb argb) {
    return static_cast<int>((argb >> 8) & 0xFFu);
}
int blueOf(Argb argb) {
    return static_cast<int>(argb & 0xFFu);
}

Argb argbFromRgb(int red, int green, int blue) {
    // Alpha is fixed at 0xFF. The masks wrap instead of clamping, so 256 would become 0; callers
    // bring channels into 0..255 first.
    return 0xFF000000u | (static_cast<Argb>(red & 0xFF) << 16) |
           (static_cast<Argb>(green & 0xFF) << 8) | static_cast<Argb>(blue & 0xFF);
}

double linearized(int component) {
    const double normalized = component / 255.0;
    if (normalized <= 0.040449936) {
        return normalized / 12.92 * 100.0;
    }
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// Not clamped: the solver needs the fractional position between two 8-bit codes. Negative input
// stays on the linear piece, so std::pow never gets a negative base.
double trueDelinearized(double linear) {
    const double normalized = linear / 100.0;
    const double encoded = normalized <= 0.0031308
                               ? normalized * 12.92
                               : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return encoded * 255.0;
}

int delinearized(double linear) {
    // Clamping comes before the cast. The solver lets channels reach 100.01, which must still end
    // up as 255.
    return static_cast<int>(std::clamp(roundHalfUp(trueDelinearized(linear)), 0.0, 255.0));
}

Argb argbFromLinearRgb(const LinearRgb& linear) {
    return argbFromRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

Argb argbFromXyz(double x, double y, double z) {
    LinearRgb linear{};
    for (std::size_t row = 0; row < 3; ++row) {
        const auto& m = kXyzToSrgb[row];
        linear[row] = m[0] * x + m[1] * y + m[2] * z;
    }
    return argbFromLinearRgb(linear);
}

double yFromLstar(double lstar) {
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double lstarFromY(double y) {
    return labF(y / 100.0) * 116.0 - 16.0;
}

double lstarFromArgb(Argb argb) {
    const double y = 0.2126 * linearized(redOf(argb)) + 0.7152 * linearized(greenOf(argb)) +
                     0.0722 * linearized(blueOf(argb));
    return 116.0 * labF(y / 100.0) - 16.0;
}

Argb argbFromLstar(double lstar) {
    // The luminance weights add up to 1, so a grey's linear channel value equals its Y.
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

double sanitizeDegrees(double degrees) {
    // fmod keeps the sign of its input: -30 stays -30 and becomes 330 below, while 725 becomes 5.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

double roundHalfUp(double value) {
    // Differs from std::round on negative halves: -2.5 gives -2, not -3.
    return std::floor(value + 0.5);
}

double signum(double value) {
    if (value < 0.0) {
        return -1.0;
    }
    return value == 0.0 ? 0.0 : 1.0;
}

double lerp(double start, double stop, double amount) {
    return (1.0 - amount) * start + amount * stop;
}

} // namespace velmora::material
