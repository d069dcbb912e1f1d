// SPDX-License-Identifier: MIT
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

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

    // As main does: ask, then wait for the answer at most as long as start-up waits (or as
    // long as told, where only the answer matters and not how soon it came).
    bool startReading(std::chrono::milliseconds bound = firstAnswerBound) {
        auto* reader = new PortalAppearance(bus.connect(QStringLiteral("velmora")), appearance);
        reader->start();
        return waitForAnswer(appearance, QDeadlineTimer(bound));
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

// What a portal may put in the variant of `color-scheme`, and what the window makes of it: only
// a uint32 of 0, 1 or 2, as the portal documents it, says anything.
struct PayloadCase {
    const char* name;
    QVariant payload;
    DesktopAppearance::Preference expected;
};

// How the value reaches Velmora: signalled by SettingChanged or answered by ReadOne, both in
// one variant, or answered by the older Read, in one more (as xdg-desktop-portal sends it).
enum class Carrier { SettingChanged, ReadOne, Read };

class PortalPayloadTest : public PortalTest,
                          public ::testing::WithParamInterface<std::tuple<PayloadCase, Carrier>> {
  protected:
    static constexpr std::chrono::milliseconds patientBound{5000};
};

TEST_P(PortalPayloadTest, OnlyTheDocumentedTypeSaysAnything) {
    const auto& [row, carrier] = GetParam();
    if (carrier != Carrier::SettingChanged) {
        servePortal({.answersReadOne = carrier == Carrier::ReadOne});
        portal->setValue(row.payload);
        ASSERT_TRUE(startReading(patientBound));
        EXPECT_EQ(appearance.preference(), row.expected);
        return;
    }
    // Start from a preference the row does not expect, so that taking the signal shows.
    const DesktopAppearance::Preference before = row.expected == DesktopAppearance::PreferLight
                                                     ? DesktopAppearance::PreferDark
                                                     : DesktopAppearance::PreferLight;
    servePortal({.colorScheme = static_cast<unsigned int>(before)});
    ASSERT_TRUE(startReading(patientBound));
    ASSERT_EQ(appearance.preference(), before);
    QSignalSpy changes(&appearance, &DesktopAppearance::preferenceChanged);
    portal->setValue(row.payload);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(appearance.preference(), row.expected);
}

const PayloadCase payloadCases[] = {
    {"NoPreference", QVariant(0u), DesktopAppearance::NoPreference},
    {"Dark", QVariant(1u), DesktopAppearance::PreferDark},
    {"Light", QVariant(2u), DesktopAppearance::PreferLight},
    {"ValueOfALaterPortal", QVariant(3u), DesktopAppearance::NoPreference},
    {"LargestUint32", QVariant(0xFFFFFFFFu), DesktopAppearance::NoPreference},
    {"Int32Dark", QVariant(1), DesktopAppearance::NoPreference},
    {"Int32Light", QVariant(2), DesktopAppearance::NoPreference},
    {"ByteDark", QVariant::fromValue<uchar>(1), DesktopAppearance::NoPreference},
    {"Uint16Dark", QVariant::fromValue<ushort>(1), DesktopAppearance::NoPreference},
    {"Uint64Dark", QVariant::fromValue<qulonglong>(1), DesktopAppearance::NoPreference},
    {"BooleanTrue", QVariant(true), DesktopAppearance::NoPreference},
    {"DoubleDark", QVariant(1.0), DesktopAppearance::NoPreference},
    {"StringDark", QVariant(QStringLiteral("1")), DesktopAppearance::NoPreference},
    {"StringPreferDark", QVariant(QStringLiteral("prefer-dark")), DesktopAppearance::NoPreference},
    {"ArrayOfDark", QVariant::fromValue(QList<uint>{1u}), DesktopAppearance::NoPreference},
    {"DarkInOneVariantMore", QVariant::fromValue(QDBusVariant(1u)),
     DesktopAppearance::NoPreference},
};

void PrintTo(const PayloadCase& row, std::ostream* out) {
    *out << row.name;
}

std::string carrierName(Carrier carrier) {
    switch (carrier) {
    case Carrier::SettingChanged:
        return "SettingChanged";
    case Carrier::ReadOne:
        return "ReadOne";
    case Carrier::Read:
        return "Read";
    }
    return {};
}

void PrintTo(Carrier carrier, std::ostream* out) {
    *out << carrierName(carrier);
}

INSTANTIATE_TEST_SUITE_P(Portal, PortalPayloadTest,
                         ::testing::Combine(::testing::ValuesIn(payloadCases),
                                            ::testing::Values(Carrier::SettingChanged,
                                                              Carrier::ReadOne, Carrier::Read)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    carrierName(std::get<1>(info.param));
                         });

// A portal flooding its setting (alternating none and light, then dark once, last): the window
// takes only the latest value, at most once a frame, and ends with the last one. Applied
// signal by signal, every one would redraw the window.
TEST_F(PortalTest, AFloodEndsWithItsLastValueAppliedAtMostOnceAFrame) {
    servePortal({.colorScheme = 2});
    ASSERT_TRUE(startReading(std::chrono::milliseconds(5000)));
    QSignalSpy changes(&appearance, &DesktopAppearance::preferenceChanged);
    QElapsedTimer clock;
    clock.start();
    constexpr int floodSize = 10000;
    for (int i = 0; i < floodSize; ++i)
        portal->setColorScheme(i % 2 == 0 ? 0 : 2);
    portal->setColorScheme(1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return appearance.prefersDark(); }, 60000));
    const qint64 framesPassed = clock.elapsed() / changeFrame.count() + 1;
    EXPECT_LE(changes.size(), framesPassed);
    EXPECT_LT(changes.size(), floodSize / 10);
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
