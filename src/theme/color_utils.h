#pragma once

#include <array>
#include <cstdint>

// sRGB, CIE XYZ and L* conversions shared by the CAM16 / HCT code.
namespace velmora::material {

// Linear sRGB channels scaled to 0..100, the range the colour-appearance maths works in.
using LinearRgb = std::array<double, 3>;

int redOf(std::uint32_t argb);
int greenOf(std::uint32_t argb);
int blueOf(std::uint32_t argb);
std::uint32_t argbFromRgb(int red, int green, int blue);

// One 0..255 sRGB channel to linear light (0..100), and back with rounding and clamping.
double linearized(int component);
int delinearized(double linear);
// The unrounded inverse of `linearized`, in 0..255 units.
double trueDelinearized(double linear);

std::uint32_t argbFromLinearRgb(const LinearRgb& linear);
std::uint32_t argbFromXyz(double x, double y, double z);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(std::uint32_t argb);
// The grey whose lightness is `lstar`.
std::uint32_t argbFromLstar(double lstar);

// Angle in degrees folded into [0, 360).
double sanitizeDegrees(double degrees);
// Rounds halves upwards, as the reference colour library's arithmetic does.
double roundHalfUp(double value);
double signum(double value);
// (1 - amount) * start + amount * stop, the same rounding as the reference library.
double lerp(double start, double stop, double amount);

} // namespace velmora::material
