// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#pragma once

#include <array>
#include <cstdint>

// sRGB, CIE XYZ and L* conversions shared by the CAM16 / HCT code.
namespace velmora::material {

// An opaque sRGB colour as 0xAARRGGBB, the form every colour of the theme travels in.
using Argb = std::uint32_t;

// Linear sRGB channels scaled to 0..100, the range the colour-appearance maths works in.
using LinearRgb = std::array<double, 3>;

int redOf(Argb argb);
int greenOf(Argb argb);
int blueOf(Argb argb);
Argb argbFromRgb(int red, int green, int blue);

// One 0..255 sRGB channel to linear light (0..100), and back with rounding and clamping.
double linearized(int component);
int delinearized(double linear);
// The unrounded inverse of `linearized`, in 0..255 units.
double trueDelinearized(double linear);

Argb argbFromLinearRgb(const LinearRgb& linear);
Argb argbFromXyz(double x, double y, double z);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
// The grey whose lightness is `lstar`.
Argb argbFromLstar(double lstar);

// Angle in degrees folded into [0, 360).
double sanitizeDegrees(double degrees);
// Rounds halves upwards, as the reference colour library's arithmetic does.
double roundHalfUp(double value);
double signum(double value);
// (1 - amount) * start + amount * stop, the same rounding as the reference library.
double lerp(double start, double stop, double amount);

} // namespace velmora::material
