// SPDX-License-Identifier: MIT
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "color_scheme.h"
#include "color_utils.h"
#include "contrast.h"
#include "material_scheme.h"
#include "tonal_spot.h"

namespace velmora {
namespace {

::testing::AssertionResult hasEveryRoleOf(const ColorScheme& colors, material::Argb seed,
                                          bool dark = false) {
    const material::Scheme expected = material::tonalSpotScheme(seed, dark, 0.0);
    for (const material::SchemeRole& role : material::schemeRoles()) {
        const QString name = QString::fromLatin1(role.name.data(), role.name.size());
        const QColor actual = colors.value(name).value<QColor>();
        // A name the scheme lacks yields an invalid QColor, whose rgba() reads as opaque black.
        // The validity check keeps a missing role from passing where black is expected. The member
        // pointer in each table entry picks the matching field of the expected scheme.
        if (!actual.isValid() || actual.rgba() != expected.*role.member)
            return ::testing::AssertionFailure() << "role " << role.name.data() << " differs";
    }
    return ::testing::AssertionSuccess();
}

// QML sees exactly the theme library's roles, and they follow a new seed with one notification.
TEST(ColorScheme, PublishesEveryRoleAndFollowsItsSeed) {
    ColorScheme colors;
    EXPECT_EQ(colors.seed().rgba(), seedColor);
    // hasEveryRoleOf finds missing or wrong roles but not surplus ones; the equal count rules
    // those out.
    EXPECT_EQ(colors.count(), static_cast<int>(material::schemeRoles().size()));
    EXPECT_TRUE(hasEveryRoleOf(colors, seedColor));

    // The spy records only signals emitted after its construction, so it must exist before the
    // seed changes.
    QSignalSpy changes(&colors, &ColorScheme::schemeChanged);
    colors.setSeed(QColor(0x42, 0x85, 0xf4));

    EXPECT_EQ(changes.count(), 1);
    // A QColor built from three channels is fully opaque, hence the FF in front of 4285F4.
    EXPECT_TRUE(hasEveryRoleOf(colors, 0xFF4285F4));
    EXPECT_NE(colors.value(QStringLiteral("primary")), QColor::fromRgba(seedColor));
}

// A role is not a setting: writing one from QML leaves the scheme's colour in place.
TEST(ColorScheme, RolesCannotBeOverwritten) {
    ColorScheme colors;
    const QVariant primary = colors.value(QStringLiteral("primary"));
    // setProperty writes by name through Qt's property system instead of calling a C++ setter of
    // the class.
    colors.setProperty("primary", QColor(Qt::red));
    EXPECT_EQ(colors.value(QStringLiteral("primary")), primary);
}

// Dark switches every role at once to the dark scheme of the same seed, and back.
TEST(ColorScheme, DarkPublishesTheDarkSchemeOfTheSameSeed) {
    ColorScheme colors;
    const QVariant lightSurface = colors.value(QStringLiteral("surface"));
    QSignalSpy changes(&colors, &ColorScheme::schemeChanged);

    colors.setDark(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(hasEveryRoleOf(colors, seedColor, true));
    // This holds without the library's expected values: in a dark scheme the background must be
    // darker than the text on it.
    EXPECT_LT(colors.value(QStringLiteral("surface")).value<QColor>().lightness(),
              colors.value(QStringLiteral("onSurface")).value<QColor>().lightness());

    colors.setDark(true);
    EXPECT_EQ(changes.count(), 1) << "no notification without a change";
    colors.setDark(false);
    EXPECT_TRUE(hasEveryRoleOf(colors, seedColor));
    EXPECT_EQ(colors.value(QStringLiteral("surface")), lightSurface);
}

// A foreground role drawn on a background role somewhere in the window, and the least
// contrast it needs: 4.5:1 for text (WCAG AA), 3:1 for the focus ring and outlines.
struct RolePair {
    // Names the case in failure output and in the test name, so it must stay unique in the table
    // even after punctuation and spaces become underscores.
    const char* where;
    const char* foreground;
    const char* background;
    double least;
};

struct ContrastCase {
    bool dark;
    RolePair pair;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ContrastCase.
void PrintTo(const ContrastCase& c, std::ostream* out) {
    *out << (c.dark ? "dark " : "light ") << c.pair.where;
}

// Each row is tested in both the light and the dark scheme. Role names must match the scheme's
// exactly, since they are looked up as strings.
constexpr RolePair windowPairs[] = {
    {"heading and path text", "onSurface", "surface", 4.5},
    {"field label and progress text", "onSurfaceVariant", "surface", 4.5},
    {"focused field label", "primary", "surface", 4.5},
    {"title bar", "onSurface", "inversePrimary", 4.5},
    {"Generate Site", "onPrimary", "primary", 4.5},
    {"site name", "onPrimaryContainer", "primaryContainer", 4.5},
    {"Preview on the card", "primary", "primaryContainer", 4.5},
    {"snackbar and tooltip", "inverseOnSurface", "inverseSurface", 4.5},
    {"focus ring", "secondary", "surface", 3.0},
    {"focus ring on the card", "secondary", "primaryContainer", 3.0},
    {"field outline", "outline", "surface", 3.0},
};

// Turns both roles into L* tones and compares their luminances, so the order of the two roles does
// not matter. Tones 100 and 0 give 21:1; tones 100 and 40 give about 6.5:1.
double contrastOf(const ColorScheme& colors, const char* a, const char* b) {
    const auto tone = [&](const char* role) {
        return material::lstarFromArgb(colors.value(QLatin1String(role)).value<QColor>().rgba());
    };
    return material::ratioOfTones(tone(a), tone(b));
}

class WindowContrast : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(WindowContrast, IsEnough) {
    ColorScheme colors;
    colors.setDark(GetParam().dark);
    const RolePair& pair = GetParam().pair;
    EXPECT_GE(contrastOf(colors, pair.foreground, pair.background), pair.least)
        << pair.foreground << " on " << pair.background;
}

// The cases copy only pointers to string literals, which live as long as the program.
std::vector<ContrastCase> everyPairInBothSchemes() {
    std::vector<ContrastCase> cases;
    for (const bool dark : {false, true}) {
        for (const RolePair& pair : windowPairs)
            cases.push_back({dark, pair});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Schemes, WindowContrast, ::testing::ValuesIn(everyPairInBothSchemes()),
                         [](const auto& info) {
                             // Dark with "Preview on the card" becomes Dark_Preview_on_the_card.
                             // The prefix keeps the names of the two schemes apart.
                             std::string name = std::string(info.param.dark ? "Dark_" : "Light_") +
                                                info.param.pair.where;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores here.
                                 // The cast matters because isalnum is undefined for negative char
                                 // values.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

} // namespace
} // namespace velmora
