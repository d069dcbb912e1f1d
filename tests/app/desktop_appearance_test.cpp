// SPDX-License-Identifier: MIT
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "appearance_palette.h"
#include "appearance_portal.h"
#include "desktop_appearance.h"
#include "private_bus.h"
#include "settings_portal.h"

namespace velmora {
namespace {

using testkit::SettingsPortal;

// A desktop on a private session bus: the stand-in portal when there is one, and the
// appearance Velmora reads from it over a connection of its own.
class PortalTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "no dbus-daemon"; }

    void servePortal(SettingsPortal::Options options) {
        portal = std::make_unique<SettingsPortal>(bus.connect(QStringLiteral("desktop")), options);
        ASSERT_TRUE(portal->isServing());
    }

    // As main does: ask, then wait for the answer at most as long as start-up waits.
    bool startReading() {
        auto* reader = new PortalAppearance(bus.connect(QStringLiteral("velmora")), appearance);
        reader->start();
        return waitForAnswer(appearance, QDeadlineTimer(firstAnswerBound));
    }

    testkit::PrivateBus bus;
    std::unique_ptr<SettingsPortal> portal;
    DesktopAppearance appearance;
};

// What the desktop says at start (no portal at all, or a portal and how it answers), and
// what the window's appearance is when start-up goes on.
struct StartCase {
    const char* name;
    std::optional<SettingsPortal::Options> portal;
    DesktopAppearance::Preference expected;
};

void PrintTo(const StartCase& start, std::ostream* out) {
    *out << start.name;
}

class PortalStartTest : public PortalTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PortalStartTest, TheFirstAnswerIsInBeforeTheWindow) {
    if (GetParam().portal)
        servePortal(*GetParam().portal);
    EXPECT_TRUE(startReading());
    EXPECT_EQ(appearance.preference(), GetParam().expected);
    EXPECT_EQ(appearance.prefersDark(), GetParam().expected == DesktopAppearance::PreferDark);
}

INSTANTIATE_TEST_SUITE_P(
    Portal, PortalStartTest,
    ::testing::Values(StartCase{"Dark", SettingsPortal::Options{.colorScheme = 1},
                                DesktopAppearance::PreferDark},
                      StartCase{"Light", SettingsPortal::Options{.colorScheme = 2},
                                DesktopAppearance::PreferLight},
                      StartCase{"NoPreference", SettingsPortal::Options{.colorScheme = 0},
                                DesktopAppearance::NoPreference},
                      StartCase{"ValueOfALaterPortal", SettingsPortal::Options{.colorScheme = 7},
                                DesktopAppearance::NoPreference},
                      StartCase{"DarkFromAnOlderPortal",
                                SettingsPortal::Options{.colorScheme = 1, .answersReadOne = false},
                                DesktopAppearance::PreferDark},
                      StartCase{"LightFromAnOlderPortal",
                                SettingsPortal::Options{.colorScheme = 2, .answersReadOne = false},
                                DesktopAppearance::PreferLight},
                      StartCase{"PortalMissing", std::nullopt, DesktopAppearance::NoPreference}),
    [](const auto& info) { return std::string(info.param.name); });

// No session bus at all (a bare X session): answered at once, light.
TEST(PortalWithoutBus, AnswersAtOnceWithNoPreference) {
    const QString name = QStringLiteral("nowhere");
    DesktopAppearance appearance;
    auto* reader = new PortalAppearance(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name),
        appearance);
    reader->start();
    EXPECT_TRUE(appearance.hasAnswered());
    EXPECT_EQ(appearance.preference(), DesktopAppearance::NoPreference);
    QDBusConnection::disconnectFromBus(name);
}

// The person switches the desktop while Velmora runs, with a new portal and an older one.
TEST_F(PortalTest, FollowsTheDesktopLive) {
    for (const bool answersReadOne : {true, false}) {
        SCOPED_TRACE(answersReadOne ? "ReadOne" : "Read only");
        servePortal({.colorScheme = 1, .answersReadOne = answersReadOne});
        DesktopAppearance fresh;
        auto* reader = new PortalAppearance(
            bus.connect(answersReadOne ? QStringLiteral("new") : QStringLiteral("old")), fresh);
        reader->start();
        ASSERT_TRUE(waitForAnswer(fresh, QDeadlineTimer(firstAnswerBound)));
        ASSERT_TRUE(fresh.prefersDark());

        QSignalSpy changes(&fresh, &DesktopAppearance::preferenceChanged);
        portal->setColorScheme(2);
        ASSERT_TRUE(changes.wait(5000));
        EXPECT_EQ(fresh.preference(), DesktopAppearance::PreferLight);
        portal->setColorScheme(1);
        ASSERT_TRUE(changes.wait(5000));
        EXPECT_TRUE(fresh.prefersDark());
        portal.reset();
    }
}

// A portal too slow for start-up: the window starts light, and the answer switches it.
TEST_F(PortalTest, ALateAnswerSwitches) {
    servePortal({.colorScheme = 1, .holdsAnswers = true});
    EXPECT_FALSE(startReading());
    EXPECT_FALSE(appearance.prefersDark());
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal->heldAnswers() == 1; }, 5000));

    QSignalSpy changes(&appearance, &DesktopAppearance::preferenceChanged);
    portal->releaseAnswers();
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_TRUE(appearance.prefersDark());
}

// A switch signalled before the slow first answer is newer than that answer.
TEST_F(PortalTest, AChangeOutranksAnOlderLateAnswer) {
    servePortal({.colorScheme = 2, .holdsAnswers = true});
    startReading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal->heldAnswers() == 1; }, 5000));
    portal->setColorScheme(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return appearance.prefersDark(); }, 5000));

    portal->releaseAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return appearance.hasAnswered(); }, 5000));
    EXPECT_TRUE(appearance.prefersDark());
}

// macOS hands its appearance to Qt as the application palette.
TEST(PaletteAppearance, FollowsTheApplicationPalette) {
    const QPalette before = QGuiApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    QPalette light = before;
    light.setColor(QPalette::Window, QColor(0xf6, 0xf6, 0xf6));
    light.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));

    QGuiApplication::setPalette(light);
    DesktopAppearance appearance;
    new PaletteAppearance(appearance);
    EXPECT_TRUE(appearance.hasAnswered());
    EXPECT_EQ(appearance.preference(), DesktopAppearance::PreferLight);
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(QTest::qWaitFor([&] { return appearance.prefersDark(); }, 5000));
    QGuiApplication::setPalette(light);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !appearance.prefersDark(); }, 5000));
    QGuiApplication::setPalette(before);
}

} // namespace
} // namespace velmora
