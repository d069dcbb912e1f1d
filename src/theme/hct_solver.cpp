// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
// Finds the sRGB colour for an HCT request. A few Newton steps on CAM16 lightness J
// solve colours inside the gamut; otherwise the answer lies on the surface of the sRGB
// cube, found by bisecting the plane of constant Y for the requested hue.
#include "hct_solver.h"

#include "cam16.h"
#include "color_utils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace velmora::material {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

constexpr double kPi = std::numbers::pi;

constexpr Matrix kScaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};

constexpr Matrix kLinrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

constexpr std::array<double, 3> kYFromLinrgb{0.2126, 0.7152, 0.0722};

const LinearRgb kNoVertex{-1.0, -1.0, -1.0};

LinearRgb multiply(const LinearRgb& row, const Matrix& m) {
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

// Linear values at which an 8-bit sRGB channel steps from one code to the next: the
// midpoints (i + 0.5) / 255 in encoded space.
const std::array<double, 255>& criticalPlanes() {
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> result{};
        for (std::size_t i = 0; i < result.size(); ++i) {
            const double encoded = (static_cast<double>(i) + 0.5) / 255.0;
            result[i] = encoded <= 0.040449936 ? encoded / 12.92 * 100.0
                                               : std::pow((encoded + 0.055) / 1.055, 2.4) * 100.0;
        }
        return result;
    }();
    return planes;
}

double sanitizeRadians(double angle) {
    return std::fmod(angle + kPi * 8.0, kPi * 2.0);
}

double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// CAM16 hue angle, in radians, of a linear RGB colour.
double hueOf(const LinearRgb& linrgb) {
    const LinearRgb scaled = multiply(linrgb, kScaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

bool areInCyclicOrder(double a, double b, double c) {
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

LinearRgb setCoordinate(const LinearRgb& source, double coordinate, const LinearRgb& target,
                        std::size_t axis) {
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x) {
    return 0.0 <= x && x <= 100.0;
}

// The n-th of the 12 edges of the RGB cube, cut by the plane of luminance y; kNoVertex
// when that edge does not meet the plane.
LinearRgb nthVertex(double y, int n) {
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    const auto [kR, kG, kB] = kYFromLinrgb;
    LinearRgb vertex{};
    double solved = 0.0;
    if (n < 4) {
        solved = (y - coordA * kG - coordB * kB) / kR;
        vertex = {solved, coordA, coordB};
    } else if (n < 8) {
        solved = (y - coordB * kR - coordA * kB) / kG;
        vertex = {coordB, solved, coordA};
    } else {
        solved = (y - coordA * kR - coordB * kG) / kB;
        vertex = {coordA, coordB, solved};
    }
    return isBounded(solved) ? vertex : kNoVertex;
}

// The two cube-surface vertices on the plane of luminance y whose hues enclose targetHue.
std::pair<LinearRgb, LinearRgb> bisectToSegment(double y, double targetHue) {
    LinearRgb left = kNoVertex;
    LinearRgb right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const LinearRgb mid = nthVertex(y, n);
        if (mid[0] < 0) {
            continue;
        }
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

LinearRgb midpoint(const LinearRgb& a, const LinearRgb& b) {
    return {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0};
}

int criticalPlaneBelow(double x) {
    return static_cast<int>(std::floor(x - 0.5));
}
int criticalPlaneAbove(double x) {
    return static_cast<int>(std::ceil(x - 0.5));
}

struct Segment {
    LinearRgb left;
    double leftHue;
    LinearRgb right;
};

// Narrows the segment along one axis until its ends round to neighbouring 8-bit codes.
void bisectAxis(Segment& s, std::size_t axis, double targetHue) {
    if (s.left[axis] == s.right[axis]) {
        return;
    }
    const double l = trueDelinearized(s.left[axis]);
    const double r = trueDelinearized(s.right[axis]);
    const bool ascending = s.left[axis] < s.right[axis];
    int lPlane = ascending ? criticalPlaneBelow(l) : criticalPlaneAbove(l);
    int rPlane = ascending ? criticalPlaneAbove(r) : criticalPlaneBelow(r);
    for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
        const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
        const double coordinate = criticalPlanes().at(static_cast<std::size_t>(mPlane));
        const LinearRgb mid = setCoordinate(s.left, coordinate, s.right, axis);
        const double midHue = hueOf(mid);
        if (areInCyclicOrder(s.leftHue, targetHue, midHue)) {
            s.right = mid;
            rPlane = mPlane;
        } else {
            s.left = mid;
            s.leftHue = midHue;
            lPlane = mPlane;
        }
    }
}

LinearRgb bisectToLimit(double y, double targetHue) {
    const auto [left, right] = bisectToSegment(y, targetHue);
    Segment segment{left, hueOf(left), right};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        bisectAxis(segment, axis, targetHue);
    }
    return midpoint(segment.left, segment.right);
}

// The parts of the inverse CAM16 model that depend only on the hue.
struct HueTerms {
    double p1;
    double hSin;
    double hCos;
    double tInnerCoeff;
};

HueTerms hueTerms(double hueRadians) {
    const auto& vc = ViewingConditions::standard();
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    return HueTerms{eHue * (50000.0 / 13.0) * vc.nc * vc.ncb, std::sin(hueRadians),
                    std::cos(hueRadians), 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73)};
}

// Linear RGB of the colour with lightness J, the given chroma and hue.
LinearRgb linearRgbAt(double j, double chroma, const HueTerms& hue) {
    const auto& vc = ViewingConditions::standard();
    const double jNormalized = j / 100.0;
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    const double t = std::pow(alpha * hue.tInnerCoeff, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
    const double p2 = ac / vc.nbb;
    const double gamma =
        23.0 * (p2 + 0.305) * t / (23.0 * hue.p1 + 11.0 * t * hue.hCos + 108.0 * t * hue.hSin);
    const double a = gamma * hue.hCos;
    const double b = gamma * hue.hSin;
    const LinearRgb scaled{
        inverseChromaticAdaptation((460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0),
        inverseChromaticAdaptation((460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0),
        inverseChromaticAdaptation((460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0)};
    return multiply(scaled, kLinrgbFromScaledDiscount);
}

// Newton's method on J towards luminance y; empty when the colour falls outside sRGB.
std::optional<Argb> findResultByJ(double hueRadians, double chroma, double y) {
    const HueTerms hue = hueTerms(hueRadians);
    double j = std::sqrt(y) * 11.0;
    for (int round = 0; round < 5; ++round) {
        const LinearRgb linrgb = linearRgbAt(j, chroma, hue);
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) {
            return std::nullopt;
        }
        const double fnj =
            kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) {
            return std::nullopt;
        }
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) {
                return std::nullopt;
            }
            return argbFromLinearRgb(linrgb);
        }
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return std::nullopt;
}

} // namespace

Argb solveHctToArgb(double hueDegrees, double chroma, double lstar) {
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) {
        return argbFromLstar(lstar);
    }
    const double hueRadians = sanitizeDegrees(hueDegrees) / 180.0 * kPi;
    const double y = yFromLstar(lstar);
    if (const auto exact = findResultByJ(hueRadians, chroma, y)) {
        return *exact;
    }
    return argbFromLinearRgb(bisectToLimit(y, hueRadians));
}

} // namespace velmora::material
