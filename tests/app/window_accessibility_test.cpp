// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "folder_picker.h"
#include "folder_provider.h"
#include "window_fixture.h"

namespace velmora {
namespace {

// Depth first through the accessible tree, as a screen reader walks it.
QAccessibleInterface* findAccessible(QAccessibleInterface* node, QAccessible::Role role,
                                     const QString& name) {
    if (!node)
        return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name)
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* found = findAccessible(node->child(i), role, name))
            return found;
    }
    return nullptr;
}

bool isWithin(QAccessibleInterface* node, QAccessibleInterface* ancestor) {
    for (QAccessibleInterface* at = node; at; at = at->parent()) {
        if (at->object() == ancestor->object() && at->role() == ancestor->role())
            return true;
    }
    return false;
}

// The real window, loaded as main.cpp loads it, seen through Qt's accessibility interface
// (what AT-SPI on Linux, or UI Automation and NSAccessibility elsewhere, are fed from).
class WindowAccessibilityTest : public ::testing::Test, protected testkit::WindowFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(load());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    QAccessibleInterface* find(QAccessible::Role role, const QString& name) {
        return findAccessible(QAccessible::queryAccessibleInterface(window), role, name);
    }

    void generateSiteOf(const QString& name) {
        ASSERT_TRUE(generate(makeNotes(name, {QStringLiteral("a.md")})));
    }
};

// A control as a screen reader finds it: role and name, and whether it is disabled, in a
// state of the provider.
struct ExposedControl {
    const char* name;
    std::function<void(FolderProvider&)> arrange;
    QAccessible::Role role;
    const char* accessibleName;
    bool disabled;
};

void PrintTo(const ExposedControl& control, std::ostream* out) {
    *out << control.name;
}

class ExposedControlTest : public WindowAccessibilityTest,
                           public ::testing::WithParamInterface<ExposedControl> {};

TEST_P(ExposedControlTest, IsExposedWithItsState) {
    GetParam().arrange(provider);
    QAccessibleInterface* control = find(GetParam().role, GetParam().accessibleName);
    ASSERT_NE(control, nullptr) << "not in the accessible tree";
    EXPECT_EQ(bool(control->state().disabled), GetParam().disabled);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ExposedControlTest,
    ::testing::Values(ExposedControl{"GenerateWithoutFolder", [](FolderProvider&) {},
                                     QAccessible::Button, "Generate Site", true},
                      ExposedControl{
                          "GenerateWithFolder",
                          [](FolderProvider& provider) { provider.updateFolderData("/notes"); },
                          QAccessible::Button, "Generate Site", false},
                      ExposedControl{"FolderButton", [](FolderProvider&) {}, QAccessible::Button,
                                     "Choose Markdown folder", false},
                      ExposedControl{"PathField", [](FolderProvider&) {}, QAccessible::EditableText,
                                     "Folder Location", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pressing the greyed-out button through the accessibility interface does nothing.
TEST_F(WindowAccessibilityTest, ADisabledButtonCannotBePressed) {
    QAccessibleInterface* generate = find(QAccessible::Button, "Generate Site");
    ASSERT_NE(generate, nullptr);
    ASSERT_TRUE(generate->state().disabled);
    if (QAccessibleActionInterface* actions = generate->actionInterface())
        actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(provider.isGenerating());
    EXPECT_EQ(provider.siteFolder(), "");
}

// The card is a panel named by the site, with the name as its heading and the preview
// button inside, so "Preview" is heard with the site it previews.
TEST_F(WindowAccessibilityTest, TheCardIsAPanelNamedByTheSite) {
    generateSiteOf(QStringLiteral("Garden Notes"));
    QAccessibleInterface* card = find(QAccessible::Pane, "Garden Notes");
    ASSERT_NE(card, nullptr);
    QAccessibleInterface* heading = find(QAccessible::Heading, "Garden Notes");
    QAccessibleInterface* preview = find(QAccessible::Button, "Preview");
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(isWithin(heading, card));
    EXPECT_TRUE(isWithin(preview, card));
    EXPECT_FALSE(preview->state().disabled);
}

// The message bar is an alert named by the message on screen, and a new message renames it.
TEST_F(WindowAccessibilityTest, TheMessageBarIsAnAlertWithTheMessage) {
    generateSiteOf(QStringLiteral("Notes"));
    EXPECT_NE(find(QAccessible::AlertMessage, "Generated 1 URLs"), nullptr);
    provider.toggleServer();
    provider.toggleServer();
    provider.updateFolderData(root.path() + "/Nowhere");
    provider.generateSite();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !provider.isGenerating(); }, 10000));
    EXPECT_NE(find(QAccessible::AlertMessage, "No markdown files to process."), nullptr);
    EXPECT_EQ(find(QAccessible::AlertMessage, "Generated 1 URLs"), nullptr);
}

// The path field is read as text: its content, cursor and selection, as a screen reader
// reads them out, and editable while the window takes input.
TEST_F(WindowAccessibilityTest, ThePathFieldIsReadAsText) {
    provider.updateFolderData(QStringLiteral("/home/ann/Notes"));
    QAccessibleInterface* field = find(QAccessible::EditableText, "Folder Location");
    ASSERT_NE(field, nullptr);
    QAccessibleTextInterface* text = field->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(field->text(QAccessible::Value), "/home/ann/Notes");
    EXPECT_EQ(text->characterCount(), 15);
    EXPECT_EQ(text->text(6, 9), "ann");
    EXPECT_TRUE(field->state().editable);
    EXPECT_FALSE(field->state().disabled);

    text->setSelection(0, 10, 15);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(text->selectionCount(), 1);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 15);
    text->setCursorPosition(1);
    EXPECT_EQ(text->cursorPosition(), 1);
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_TRUE(text->characterRect(1).isValid());
}

// While a site is being written, every control is exposed as unavailable, offers no action,
// and pressing it does nothing, whether through the accessibility interface, the keyboard or
// the mouse.
struct LockedControl {
    const char* name;
    QAccessible::Role role;
    const char* accessibleName;
};

void PrintTo(const LockedControl& control, std::ostream* out) {
    *out << control.name;
}

class LockedControlTest : public WindowAccessibilityTest,
                          public ::testing::WithParamInterface<LockedControl> {};

TEST_P(LockedControlTest, IsDisabledWhileASiteIsWritten) {
    const QString notes = makeNotes(QStringLiteral("Notes"), {"a.md", "b.md"});
    ASSERT_TRUE(generate(notes));
    holdGeneration();
    provider.generateSite();
    ASSERT_TRUE(provider.isGenerating());
    QSignalSpy runs(&provider, &FolderProvider::generatingChanged);
    QSignalSpy changes(&provider, &FolderProvider::changed);
    QAccessibleInterface* control = find(GetParam().role, GetParam().accessibleName);
    ASSERT_NE(control, nullptr) << "not in the accessible tree";

    EXPECT_TRUE(control->state().disabled);
    EXPECT_FALSE(control->state().focusable);
    if (QAccessibleActionInterface* actions = control->actionInterface()) {
        EXPECT_EQ(actions->actionNames(), QStringList());
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    const QPoint middle = window->mapFromGlobal(control->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_X);

    const auto* picker = window->findChild<FolderPicker*>("folderPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->dialog(), nullptr) << "the picker opened";
    EXPECT_FALSE(provider.isServerRunning());
    EXPECT_EQ(provider.markdownFolder(), notes);
    EXPECT_EQ(changes.count(), 0);
    releaseGeneration();
    ASSERT_TRUE(runs.wait(10000));
    EXPECT_EQ(runs.count(), 1) << "a second sequence ran";
    EXPECT_FALSE(find(GetParam().role, GetParam().accessibleName)->state().disabled);
}

INSTANTIATE_TEST_SUITE_P(
    WhileGenerating, LockedControlTest,
    ::testing::Values(LockedControl{"FolderButton", QAccessible::Button, "Choose Markdown folder"},
                      LockedControl{"Generate", QAccessible::Button, "Generate Site"},
                      LockedControl{"Preview", QAccessible::Button, "Preview"},
                      LockedControl{"PathField", QAccessible::EditableText, "Folder Location"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
