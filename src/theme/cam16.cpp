// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#include "cam16.h"

#include "color_utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::material {
namespace {

// Turns an sRGB colour into the hue and chroma of the CAM16 appearance model. Cam16::fromArgb
// linearizes the channels, mixes them into XYZ and then cone responses, discounts the white point,
// compresses the result and combines it into hue and chroma. The environment constants it needs
// come from makeStandard, which runs on the first call to ViewingConditions::standard and passes
// the white point through the same cone and compression steps.
constexpr double kPi = std::numbers::pi;

// CAT16 cone responses of an XYZ colour.
std::array<double, 3> coneResponses(double x, double y, double z) {
    return {0.401288 * x + 0.650173 * y - 0.051461 * z, -0.250268 * x + 1.204414 * y + 0.045854 * z,
            -0.002079 * x + 0.048952 * y + 0.953127 * z};
}

ViewingConditions makeStandard() {
    constexpr std::array<double, 3> kWhite{95.047, 100.0, 108.883};
    constexpr double kSurround = 2.0;
    constexpr double kBackgroundLstar = 50.0;
    const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;

    const auto w = coneResponses(kWhite[0], kWhite[1], kWhite[2]);
    const double f = 0.8 + kSurround / 10.0;
    const double c =
        f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    const double d = std::clamp(
        f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);

    ViewingConditions vc{};
    vc.nc = f;
    vc.c = c;
    for (std::size_t i = 0; i < 3; ++i) {
        // Full adaptation (d = 1) would scale white to exactly 100 in each channel; d is about
        // 0.85 here, so part of the white's tint remains.
        vc.rgbD[i] = d * (100.0 / w[i]) + 1.0 - d;
    }
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.n = yFromLstar(kBackgroundLstar) / kWhite[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;

    std::array<double, 3> rgbA{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double factor = std::pow(vc.fl * vc.rgbD[i] * w[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // Same weights as p2 in fromArgb, so white gives ac / aw of about 1 and a lightness j of about
    // 100; change both together.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    vc.fLRoot = std::pow(vc.fl, 0.25);
    return vc;
}

// The sign is split off because std::pow gives NaN for a negative base with a fractional exponent.
// The magnitude levels off below 400.
double adaptedResponse(double discounted, double fl) {
    const double af = std::pow(fl * std::abs(discounted) / 100.0, 0.42);
    return signum(discounted) * 400.0 * af / (af + 27.13);
}

// Post-adaptation cone responses of an sRGB colour.
std::array<double, 3> adaptedResponses(Argb argb, const ViewingConditions& vc) {
    const double r = linearized(redOf(argb));
    const double g = linearized(greenOf(argb));
    const double b = linearized(blueOf(argb));
    const auto cone = coneResponses(0.41233895 * r + 0.35762064 * g + 0.18051042 * b,
                                    0.2126 * r + 0.7152 * g + 0.0722 * b,
                                    0.01932141 * r + 0.11916382 * g + 0.95034478 * b);
    return {adaptedResponse(vc.rgbD[0] * cone[0], vc.fl),
            adaptedResponse(vc.rgbD[1] * cone[1], vc.fl),
            adaptedResponse(vc.rgbD[2] * cone[2], vc.fl)};
}

} // namespace

const ViewingConditions& ViewingConditions::standard() {
    static const ViewingConditions conditions = makeStandard();
    return conditions;
}

Cam16 Cam16::fromArgb(Argb argb) {
    const auto& vc = ViewingConditions::standard();
    const auto [rA, gA, bA] = adaptedResponses(argb, vc);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double bb = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    // atan2 yields -180..180, so one added turn is enough: -30 becomes 330. Black has a and bb at
    // 0 and gets hue 0.
    const double degrees = std::atan2(bb, a) * 180.0 / kPi;
    const double hue = degrees < 0.0      ? degrees + 360.0
                       : degrees >= 360.0 ? degrees - 360.0
                                          : degrees;

    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // The solver's hueTerms takes the cosine without this shift and still agrees, as cosine
    // repeats every 360 degrees.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::sqrt(a * a + bb * bb) / (u + 0.305);
    // linearRgbAt in hct_solver.cpp undoes these steps with the exponent 1 / 0.9 and the
    // reciprocal of the second factor, so a change here needs its mirror there.
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return Cam16{hue, alpha * std::sqrt(j / 100.0)};
}

} // namespace velmora::material
