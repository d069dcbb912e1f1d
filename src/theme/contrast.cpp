// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#include "contrast.h"

#include "color_utils.h"

#include <algorithm>
#include <cmath>

namespace velmora::material {
namespace {

// A ratio this close below the wanted one still counts: tones are rounded to 8-bit colours.
constexpr double kRatioTolerance = 0.04;
// Nudges the answer away from the boundary so the rounded colour keeps the ratio.
constexpr double kToneMargin = 0.4;

double ratioOfYs(double y1, double y2) {
    const double lighter = y1 > y2 ? y1 : y2;
    const double darker = lighter == y2 ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}

bool outOfReach(double realRatio, double ratio) {
    return realRatio < ratio && std::abs(realRatio - ratio) > kRatioTolerance;
}

} // namespace

double ratioOfTones(double toneA, double toneB) {
    return ratioOfYs(yFromLstar(std::clamp(toneA, 0.0, 100.0)),
                     yFromLstar(std::clamp(toneB, 0.0, 100.0)));
}

double lighterTone(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double darkY = yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    if (outOfReach(ratioOfYs(lightY, darkY), ratio)) {
        return -1.0;
    }
    const double answer = lstarFromY(lightY) + kToneMargin;
    return answer < 0.0 || answer > 100.0 ? -1.0 : answer;
}

double darkerTone(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double lightY = yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    if (outOfReach(ratioOfYs(lightY, darkY), ratio)) {
        return -1.0;
    }
    const double answer = lstarFromY(darkY) - kToneMargin;
    return answer < 0.0 || answer > 100.0 ? -1.0 : answer;
}

double lighterToneOrWhite(double tone, double ratio) {
    const double answer = lighterTone(tone, ratio);
    return answer < 0.0 ? 100.0 : answer;
}

double darkerToneOrBlack(double tone, double ratio) {
    const double answer = darkerTone(tone, ratio);
    return answer < 0.0 ? 0.0 : answer;
}

} // namespace velmora::material
