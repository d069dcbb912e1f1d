// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "announcer.h"
#include "folder_provider.h"
#include "window_fixture.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;

// What the window says to a screen reader, in order, with its politeness. How it reaches the
// reader, an announcement or a notification that shows, is the platform bridge's part, which
// the offscreen platform has not: screen_reader_test.py hears it over AT-SPI.
struct Said {
    QString text;
    bool assertive;

    bool operator==(const Said&) const = default;
};

void PrintTo(const Said& said, std::ostream* out) {
    *out << '"' << said.text.toStdString() << (said.assertive ? "\" (assertive)" : "\"");
}

// The real window, active, with what its announcer says recorded.
class WindowScreenReaderTest : public ::testing::Test, protected testkit::WindowFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(load());
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto* announcer = window->findChild<Announcer*>("announcer");
        ASSERT_NE(announcer, nullptr);
        QObject::connect(announcer, &Announcer::announced, announcer, [this, announcer] {
            said.push_back({announcer->text(), announcer->politeness() == Announcer::Assertive});
        });
    }

    QAccessibleInterface* accessibleOf(const char* objectName) const {
        return QAccessible::queryAccessibleInterface(item(objectName));
    }

    std::vector<Said> said;
};

// Each message is said once as it shows, a failure assertively, an outcome politely, also
// when it replaces the message on screen.
TEST_F(WindowScreenReaderTest, EveryMessageIsSaidOnceAsItShows) {
    const QString notes = makeNotes(QStringLiteral("Notes"), {QStringLiteral("a.md")});
    ASSERT_TRUE(generate(notes));
    QDir(notes + QStringLiteral("/Notes site")).removeRecursively();
    provider.toggleServer();
    ASSERT_TRUE(item("messageBar")->property("showing").toBool());
    provider.generateSite();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !provider.isGenerating(); }, 10000));

    const QString failure =
        QStringLiteral("Site directory does not exist: ") + notes + QStringLiteral("/Notes site");
    EXPECT_THAT(said,
                ElementsAre(Said{"Generating the site", false}, Said{"Generated 1 URLs", false},
                            Said{failure, true}, Said{"Generating the site", false},
                            Said{"Generated 1 URLs", false}));
}

// The preview's start and stop are said, since the button's new name is not.
TEST_F(WindowScreenReaderTest, ThePreviewsStartAndStopAreSaid) {
    ASSERT_TRUE(generate(makeNotes(QStringLiteral("Notes"), {QStringLiteral("a.md")})));
    said.clear();
    provider.toggleServer();
    provider.toggleServer();
    EXPECT_THAT(said, ElementsAre(Said{"Preview started", false}, Said{"Preview stopped", false}));
}

// A run is heard as it begins, while the controls are locked, and as it ends.
TEST_F(WindowScreenReaderTest, ARunIsHeardAsItBeginsAndEnds) {
    provider.updateFolderData(makeNotes(QStringLiteral("Notes"), {"a.md", "b.md"}));
    holdGeneration();
    provider.generateSite();
    ASSERT_TRUE(provider.isGenerating());
    EXPECT_THAT(said, ElementsAre(Said{"Generating the site", false}));

    QSignalSpy runs(&provider, &FolderProvider::generatingChanged);
    releaseGeneration();
    ASSERT_TRUE(runs.wait(10000));
    EXPECT_THAT(said,
                ElementsAre(Said{"Generating the site", false}, Said{"Generated 2 URLs", false}));
}

// While a long run goes, its progress is a progress bar with the pages written of all.
TEST_F(WindowScreenReaderTest, ProgressIsABarWithItsValue) {
    const QString notes = makeNotes(QStringLiteral("Notes"), {"a.md", "b.md", "c.md"});
    provider.updateFolderData(notes);
    holdGeneration();
    provider.generateSite();
    QAccessibleInterface* bar = accessibleOf("progressIndicator");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), "Writing pages");
    QAccessibleValueInterface* value = bar->valueInterface();
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return value->currentValue().toInt() == 1; }, 10000));
    EXPECT_EQ(value->maximumValue().toInt(), 3);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    releaseGeneration();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !provider.isGenerating(); }, 10000));
}

// A control with a key names it in its description, as Qt's own widgets do.
struct KeyedControl {
    const char* objectName;
    const char* key;
};

void PrintTo(const KeyedControl& control, std::ostream* out) {
    *out << control.objectName;
}

class KeyedControlTest : public WindowScreenReaderTest,
                         public ::testing::WithParamInterface<KeyedControl> {};

TEST_P(KeyedControlTest, NamesItsKeyInItsDescription) {
    QAccessibleInterface* control = accessibleOf(GetParam().objectName);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->text(QAccessible::Description), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyedControlTest,
                         ::testing::Values(KeyedControl{"folderButton", "Ctrl+O"},
                                           KeyedControl{"generateButton", "Ctrl+Return"}),
                         [](const auto& info) { return std::string(info.param.objectName); });

} // namespace
} // namespace velmora
