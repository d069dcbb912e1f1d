// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

#include "folder_picker.h"

namespace velmora {
namespace {

// One way a person finishes the fallback dialog with the keyboard.
struct KeyboardPick {
    const char* name;
    const char* openIn; // folder the dialog opens in, inside the test's folder
    const char* typed;  // path typed into the name field, relative to the test's folder
    Qt::Key key;
    const char* expected; // folder chosen, or nullptr for a cancel
};

void PrintTo(const KeyboardPick& pick, std::ostream* out) {
    *out << pick.name;
}

class FolderPickerTest : public ::testing::TestWithParam<KeyboardPick> {
  protected:
    FolderPickerTest() {
        for (const char* folder : {"My Notes/Archive", "My Notes/Drafts", "Plain", "Other"})
            QDir(root.path()).mkpath(QString::fromUtf8(folder));
        picker.setTitle(QStringLiteral("Choose Markdown folder"));
        picker.setAcceptLabel(QStringLiteral("Select Folder"));
    }

    QString inRoot(const char* relative) const {
        return root.path() + QLatin1Char('/') + QString::fromUtf8(relative);
    }

    QLineEdit* nameField() const { return picker.dialog()->findChild<QLineEdit*>("fileNameEdit"); }

    QTemporaryDir root;
    FolderPicker picker;
    QSignalSpy accepted{&picker, &FolderPicker::accepted};
    QSignalSpy rejected{&picker, &FolderPicker::rejected};
};

// Without a platform theme the fallback dialog opens; Enter takes the folder it shows, with
// or without subfolders (none of them is chosen in its place), or the typed path; Escape
// cancels.
TEST_P(FolderPickerTest, TheKeyboardChoosesTheFolderMeant) {
    const KeyboardPick pick = GetParam();
    picker.setCurrentFolder(QUrl::fromLocalFile(inRoot(pick.openIn)));
    picker.open();
    ASSERT_NE(picker.dialog(), nullptr);
    ASSERT_TRUE(picker.isVisible());
    // The dialog has the keyboard, as it has on a desktop once it opens.
    picker.dialog()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker.dialog()));
    QLineEdit* field = nameField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->hasFocus());

    if (*pick.typed != '\0')
        QTest::keyClicks(field, inRoot(pick.typed));
    QTest::keyClick(field, pick.key);

    if (pick.expected == nullptr) {
        ASSERT_TRUE(rejected.count() == 1 || rejected.wait(5000));
        EXPECT_EQ(accepted.count(), 0);
    } else {
        ASSERT_TRUE(accepted.count() == 1 || accepted.wait(5000));
        EXPECT_EQ(rejected.count(), 0);
        EXPECT_EQ(QDir(picker.selectedFolder().toLocalFile()).canonicalPath(),
                  QDir(inRoot(pick.expected)).canonicalPath());
    }
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a list of completions stays open";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FolderPickerTest,
    ::testing::Values(KeyboardPick{"FolderWithSubfolders", "My Notes", "", Qt::Key_Return,
                                   "My Notes"},
                      KeyboardPick{"FolderWithoutSubfolders", "Plain", "", Qt::Key_Return, "Plain"},
                      KeyboardPick{"TypedPath", "My Notes", "Other", Qt::Key_Enter, "Other"},
                      KeyboardPick{"Escape", "My Notes", "", Qt::Key_Escape, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog is titled, offers only folders, and confirms with "Select Folder", which is
// enabled in a folder without subfolders.
TEST_F(FolderPickerTest, TheDialogIsTitledAndConfirmsWithSelectFolder) {
    picker.setCurrentFolder(QUrl::fromLocalFile(inRoot("Plain")));
    picker.open();
    QFileDialog* dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(dialog->windowTitle(), "Choose Markdown folder");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(inRoot("Plain")).canonicalPath());
    const auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    const QPushButton* confirm = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Select Folder");
    EXPECT_TRUE(confirm->isEnabled());

    QTest::mouseClick(const_cast<QPushButton*>(confirm), Qt::LeftButton);
    ASSERT_TRUE(accepted.count() == 1 || accepted.wait(5000));
    EXPECT_EQ(QDir(picker.selectedFolder().toLocalFile()).canonicalPath(),
              QDir(inRoot("Plain")).canonicalPath());
}

} // namespace
} // namespace velmora
