#include <QSignalSpy>

#include <gtest/gtest.h>

#include "color_scheme.h"
#include "material_scheme.h"
#include "tonal_spot.h"

namespace velmora {
namespace {

::testing::AssertionResult hasEveryRoleOf(const ColorScheme& colors, material::Argb seed) {
    const material::Scheme expected = material::lightTonalSpotScheme(seed);
    for (const material::SchemeRole& role : material::schemeRoles()) {
        const QString name = QString::fromLatin1(role.name.data(), role.name.size());
        const QColor actual = colors.value(name).value<QColor>();
        if (!actual.isValid() || actual.rgba() != expected.*role.member)
            return ::testing::AssertionFailure() << "role " << role.name.data() << " differs";
    }
    return ::testing::AssertionSuccess();
}

// QML sees exactly the theme library's roles, and they follow a new seed with one notification.
TEST(ColorScheme, PublishesEveryRoleAndFollowsItsSeed) {
    ColorScheme colors;
    EXPECT_EQ(colors.seed().rgba(), seedColor);
    EXPECT_EQ(colors.count(), static_cast<int>(material::schemeRoles().size()));
    EXPECT_TRUE(hasEveryRoleOf(colors, seedColor));

    QSignalSpy changes(&colors, &ColorScheme::schemeChanged);
    colors.setSeed(QColor(0x42, 0x85, 0xf4));

    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(hasEveryRoleOf(colors, 0xFF4285F4));
    EXPECT_NE(colors.value(QStringLiteral("primary")), QColor::fromRgba(seedColor));
}

// A role is not a setting: writing one from QML leaves the scheme's colour in place.
TEST(ColorScheme, RolesCannotBeOverwritten) {
    ColorScheme colors;
    const QVariant primary = colors.value(QStringLiteral("primary"));
    colors.setProperty("primary", QColor(Qt::red));
    EXPECT_EQ(colors.value(QStringLiteral("primary")), primary);
}

} // namespace
} // namespace velmora
