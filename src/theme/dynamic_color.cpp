// SPDX-License-Identifier: Apache-2.0
// Copyright 2021-2023 Google LLC
// Copyright Velmora developers
// Follows Google's material-color-utilities; changed for Velmora (see NOTICE).
#include "dynamic_color.h"

#include "color_utils.h"
#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace velmora::material {
namespace {

// Tones from 50 up to 60 read as neither light nor dark; roles are moved out of that band.
constexpr double kAwkwardLow = 50.0;
constexpr double kAwkwardHigh = 60.0;
constexpr double kDarkSideOfAwkward = 49.0;

bool inAwkwardZone(double tone) {
    return kAwkwardLow <= tone && tone < kAwkwardHigh;
}

// Rounds before comparing, so 59.4 still prefers a light foreground and 59.5 does not.
bool tonePrefersLightForeground(double tone) {
    return roundHalfUp(tone) < 60.0;
}

// The tones of a role pair, ordered by distance from the scheme's background end: the farther one
// is meant to be lighter in a dark scheme and darker in a light one.
struct PairTones {
    double nearer;
    double farther;
};

// Moves the farther role, then if need be the nearer one, until they are `delta` apart.
void enforceDelta(PairTones& tones, double delta, double expansionDir) {
    // Multiplying by the direction makes a pair in the wrong order count as a negative gap.
    if ((tones.farther - tones.nearer) * expansionDir >= delta) {
        return;
    }
    // With nearer 95, delta 10 and direction +1, farther stops at 100, which leaves a gap of 5, so
    // nearer drops back to 90.
    tones.farther = std::clamp(tones.nearer + delta * expansionDir, 0.0, 100.0);
    if ((tones.farther - tones.nearer) * expansionDir < delta) {
        tones.nearer = std::clamp(tones.farther - delta * expansionDir, 0.0, 100.0);
    }
}

// Puts nearer on the edge of the band and farther at least delta beyond it. In a dark scheme, 55
// and 65 with delta 10 become 60 and 70.
void moveBothOutOfAwkwardZone(PairTones& tones, double delta, double expansionDir) {
    if (expansionDir > 0) {
        tones.nearer = kAwkwardHigh;
        tones.farther = std::max(tones.farther, tones.nearer + delta * expansionDir);
    } else {
        tones.nearer = kDarkSideOfAwkward;
        tones.farther = std::min(tones.farther, tones.nearer + delta * expansionDir);
    }
}

void avoidAwkwardZone(PairTones& tones, const ToneDeltaPair& pair, double expansionDir) {
    if (inAwkwardZone(tones.nearer)) {
        moveBothOutOfAwkwardZone(tones, pair.delta, expansionDir);
    } else if (inAwkwardZone(tones.farther)) {
        if (pair.stayTogether) {
            moveBothOutOfAwkwardZone(tones, pair.delta, expansionDir);
        } else {
            // Nearer already lies outside the band on the other side, so moving farther onward
            // only widens the gap.
            tones.farther = expansionDir > 0 ? kAwkwardHigh : kDarkSideOfAwkward;
        }
    }
}

// Tells whether roleA takes the nearer place. The lighter role is nearer in a light scheme and the
// darker one in a dark scheme; Farther always yields false, which makes roleB the nearer.
bool firstIsNearer(TonePolarity polarity, bool isDark) {
    return polarity == TonePolarity::Nearer || (polarity == TonePolarity::Lighter && !isDark) ||
           (polarity == TonePolarity::Darker && isDark);
}

double initialPairTone(const DynamicColor& role, const DynamicScheme& scheme, double bgTone) {
    const double ratio = role.contrastCurve.at(scheme.contrastLevel);
    if (scheme.contrastLevel < 0.0) {
        // With reduced contrast, roles settle at the bare minimum that still meets it.
        return foregroundTone(bgTone, ratio);
    }
    const double preferred = role.tone(scheme);
    return ratioOfTones(bgTone, preferred) >= ratio ? preferred : foregroundTone(bgTone, ratio);
}

// Works out both tones of the pair and returns the one belonging to self, so asking either role
// gives matching results. The roles are told apart by address, so the pair must point at the very
// objects being queried, not at copies. The role needs a background as well as a pair rule,
// because the background is called without a null check.
double pairTone(const DynamicColor& self, const DynamicScheme& scheme) {
    const ToneDeltaPair pair = self.toneDeltaPair(scheme);
    const double bgTone = self.background(scheme).toneIn(scheme);
    const bool aIsNearer = firstIsNearer(pair.polarity, scheme.isDark);
    const DynamicColor& nearer = aIsNearer ? *pair.roleA : *pair.roleB;
    const DynamicColor& farther = aIsNearer ? *pair.roleB : *pair.roleA;
    const double expansionDir = scheme.isDark ? 1.0 : -1.0;

    PairTones tones{initialPairTone(nearer, scheme, bgTone),
                    initialPairTone(farther, scheme, bgTone)};
    // The gap comes first because widening it can push a tone into the awkward band, which the
    // next step then clears.
    enforceDelta(tones, pair.delta, expansionDir);
    avoidAwkwardZone(tones, pair, expansionDir);
    return &self == &nearer ? tones.nearer : tones.farther;
}

double singleTone(const DynamicColor& self, const DynamicScheme& scheme) {
    double answer = self.tone(scheme);
    // A role without a background keeps its preferred tone at every contrast level. It also ends
    // the recursion through toneIn, so chains of backgrounds must not form a loop.
    if (self.background == nullptr) {
        return answer;
    }
    const double bgTone = self.background(scheme).toneIn(scheme);
    const double ratio = self.contrastCurve.at(scheme.contrastLevel);
    if (ratioOfTones(bgTone, answer) < ratio || scheme.contrastLevel < 0.0) {
        answer = foregroundTone(bgTone, ratio);
    }
    if (self.isBackground && inAwkwardZone(answer)) {
        // Tries the dark side first; 60 is the fallback and is not checked against the ratio.
        answer =
            ratioOfTones(kDarkSideOfAwkward, bgTone) >= ratio ? kDarkSideOfAwkward : kAwkwardHigh;
    }
    return answer;
}

} // namespace

// Interpolates between the four ratios, set at levels -1, 0, 0.5 and 1, and stays flat beyond the
// ends. With normal 4.5 and medium 7, level 0.25 gives 5.75.
double ContrastCurve::at(double contrastLevel) const {
    if (contrastLevel <= -1.0) {
        return low;
    }
    if (contrastLevel < 0.0) {
        return lerp(low, normal, contrastLevel + 1.0);
    }
    if (contrastLevel < 0.5) {
        return lerp(normal, medium, contrastLevel / 0.5);
    }
    if (contrastLevel < 1.0) {
        return lerp(medium, high, (contrastLevel - 0.5) / 0.5);
    }
    return high;
}

double DynamicColor::toneIn(const DynamicScheme& scheme) const {
    return toneDeltaPair != nullptr ? pairTone(*this, scheme) : singleTone(*this, scheme);
}

Argb DynamicColor::argbIn(const DynamicScheme& scheme) const {
    return (scheme.*palette).argbAt(toneIn(scheme));
}

// Computes a lighter and a darker candidate, then measures both again, since white or black may
// have stood in for a ratio out of reach. The preferred side wins if it reaches the ratio or does
// at least as well as the other. For tone 50 and ratio 4.5, white reaches only about 4.48 and the
// dark candidate about 4.54, so the dark one is returned despite the light preference.
double foregroundTone(double backgroundTone, double ratio) {
    const double lighter = lighterToneOrWhite(backgroundTone, ratio);
    const double darker = darkerToneOrBlack(backgroundTone, ratio);
    const double lighterRatio = ratioOfTones(lighter, backgroundTone);
    const double darkerRatio = ratioOfTones(darker, backgroundTone);
    if (tonePrefersLightForeground(backgroundTone)) {
        // When neither side reaches the ratio and they miss it by about as much, light wins,
        // so a light-preferring foreground does not flip to black.
        const bool negligibleDifference = std::abs(lighterRatio - darkerRatio) < 0.1 &&
                                          lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference
                   ? lighter
                   : darker;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

} // namespace velmora::material
