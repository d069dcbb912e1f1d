#include <QSignalSpy>

#include <gtest/gtest.h>

#include "color_scheme.h"
#include "material_scheme.h"

namespace velmora {
namespace {

// The QML colour roles are the theme library's, and follow a new seed with one notification.
TEST(ColorScheme, FollowsItsSeed) {
    ColorScheme scheme;
    const material::Scheme velmora = material::lightTonalSpotScheme(seedColor);
    EXPECT_EQ(scheme.primary().rgba(), velmora.primary);
    EXPECT_EQ(scheme.inversePrimary().rgba(), velmora.inversePrimary);

    QSignalSpy changes(&scheme, &ColorScheme::schemeChanged);
    scheme.setSeed(QColor(0x42, 0x85, 0xf4));

    const material::Scheme blue = material::lightTonalSpotScheme(0xFF4285F4);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(scheme.primary().rgba(), blue.primary);
    EXPECT_EQ(scheme.primaryContainer().rgba(), blue.primaryContainer);
    EXPECT_EQ(scheme.onPrimaryContainer().rgba(), blue.onPrimaryContainer);
    EXPECT_NE(scheme.primary(), QColor::fromRgba(velmora.primary));
}

} // namespace
} // namespace velmora
