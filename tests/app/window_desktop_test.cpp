// SPDX-License-Identifier: MIT
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "folder_picker.h"
#include "log.h"
#include "temp_folder.h"
#include "window_fixture.h"

namespace velmora {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// The window as a desktop person meets it: loaded, shown and active, so that its shortcuts
// apply, with a notes folder named in the path field.
class WindowDesktopTest : public ::testing::Test, protected testkit::WindowFixture {
  protected:
    // The notes folder is made on disk but not given to the provider, so each test starts with no
    // folder chosen until it calls updateFolderData, picks one or drops one. A failed assertion
    // here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(load());
        // Activation is a request the window system answers later, so the wait must follow it;
        // without an active window the shortcuts and the focus checks would not work.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        notes =
            makeNotes(QStringLiteral("Notes"), {QStringLiteral("a.md"), QStringLiteral("b.md")});
    }

    // A sequence that stays running until the fixture lets it go.
    void startHeldGeneration() {
        // The hold has to be in place before the sequence starts, or a run over two small files
        // could end before the test acts on it.
        holdGeneration();
        provider.generateSite();
        ASSERT_TRUE(provider.isGenerating());
    }

    FolderPicker* picker() const { return window->findChild<FolderPicker*>("folderPicker"); }

    bool pickerIsOpen() const { return picker() && picker()->isVisible(); }

    // An empty result means the bar is not showing, even if it still carries the text of an
    // earlier message, so comparing with QString() checks that nothing is on screen.
    QString shownMessage() const {
        QQuickItem* bar = item("messageBar");
        return bar->property("showing").toBool() ? bar->property("text").toString() : QString();
    }

    QString notes;
};

enum class Outcome { Nothing, OpensPicker, Generates, Quits };

// A key pressed with focus in the path field: what it does, with and without a sequence
// running.
struct KeyRow {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool whileGenerating;
    // Whether the notes folder is given to the provider before the key is pressed.
    bool withFolder;
    Outcome expected;
};

void PrintTo(const KeyRow& row, std::ostream* out) {
    *out << row.name;
}

class WindowKeyTest : public WindowDesktopTest, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(WindowKeyTest, DoesWhatItNames) {
    const KeyRow& row = GetParam();
    if (row.withFolder)
        provider.updateFolderData(notes);
    // The focus check belongs to the idle rows, because the path field is disabled while a
    // sequence runs.
    if (row.whileGenerating)
        startHeldGeneration();
    else
        ASSERT_TRUE(item("pathField")->hasActiveFocus());
    // The spies are made after the held sequence has started, so its own start signal is not
    // counted and a count of 0 means the key neither started nor ended a run.
    QSignalSpy runs(&provider, &FolderProvider::generatingChanged);
    QSignalSpy closing(window, &QQuickWindow::closing);

    QTest::keyClick(window, row.key, row.modifiers);
    if (pickerIsOpen())
        picker()->dialog()->reject();

    // Quitting needs both one closing signal and a hidden window: a close that was asked for but
    // refused would leave the window visible.
    EXPECT_EQ(closing.count() == 1 && !window->isVisible(), row.expected == Outcome::Quits);
    // Read after the dialog was rejected, so it relies on dialog() staying non-null once a dialog
    // has been made. It also catches a picker that was made but is not visible.
    const bool pickerOpened = picker() && picker()->dialog();
    EXPECT_EQ(pickerOpened, row.expected == Outcome::OpensPicker);
    // The signal may already have come during the key press, and wait() sees only later ones, so
    // the count is tested first.
    if (row.expected == Outcome::Generates)
        EXPECT_TRUE(runs.count() > 0 || runs.wait(5000)) << "no sequence started";
    else
        EXPECT_EQ(runs.count(), 0);
    releaseGeneration();
}

constexpr auto ctrl = Qt::ControlModifier;
// Qt reports Enter on the keypad as Key_Enter with the keypad modifier, a different key from
// Key_Return, so a shortcut for one does not cover the other.
constexpr auto ctrlKeypad = Qt::ControlModifier | Qt::KeypadModifier;

// The two flags are whileGenerating, then withFolder. Ctrl+Return with false, true generates, with
// false, false does nothing for want of a folder, and with true, true does nothing because a run
// is on. The quit keys work in both states.
INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeyTest,
    ::testing::Values(
        KeyRow{"CtrlO", Qt::Key_O, ctrl, false, false, Outcome::OpensPicker},
        KeyRow{"CtrlReturn", Qt::Key_Return, ctrl, false, true, Outcome::Generates},
        KeyRow{"CtrlEnterOnTheKeypad", Qt::Key_Enter, ctrlKeypad, false, true, Outcome::Generates},
        KeyRow{"CtrlReturnWithoutAFolder", Qt::Key_Return, ctrl, false, false, Outcome::Nothing},
        KeyRow{"CtrlQ", Qt::Key_Q, ctrl, false, true, Outcome::Quits},
        KeyRow{"CtrlW", Qt::Key_W, ctrl, false, true, Outcome::Quits},
        KeyRow{"PlainO", Qt::Key_O, Qt::NoModifier, false, false, Outcome::Nothing},
        KeyRow{"CtrlOWhileGenerating", Qt::Key_O, ctrl, true, true, Outcome::Nothing},
        KeyRow{"CtrlReturnWhileGenerating", Qt::Key_Return, ctrl, true, true, Outcome::Nothing},
        KeyRow{"CtrlEnterWhileGenerating", Qt::Key_Enter, ctrlKeypad, true, true, Outcome::Nothing},
        KeyRow{"CtrlQWhileGenerating", Qt::Key_Q, ctrl, true, true, Outcome::Quits},
        KeyRow{"CtrlWWhileGenerating", Qt::Key_W, ctrl, true, true, Outcome::Quits}),
    [](const auto& info) { return std::string(info.param.name); });

// How a person finishes the dialog Ctrl+O opened, and whether that chooses the notes folder.
struct PickRow {
    const char* name;
    bool typesNotes; // types the notes folder's path into the dialog's name field
    Qt::Key key;
    bool chooses;
};

void PrintTo(const PickRow& row, std::ostream* out) {
    *out << row.name;
}

class WindowPickerTest : public WindowDesktopTest, public ::testing::WithParamInterface<PickRow> {
  protected:
    // Declared before logSink, whose callback writes to it, so that it is destroyed after the
    // sink. Both exist before SetUp runs, so lines logged while the window loads land here too.
    std::vector<std::string> log;
    ScopedLogSink logSink{[this](std::string_view line) { log.emplace_back(line); }};
};

TEST_P(WindowPickerTest, TheOutcomeReachesThePathField) {
    const PickRow& row = GetParam();
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(pickerIsOpen());
    QFileDialog* dialog = picker()->dialog();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // This is the object name of the line edit inside Qt's own widget dialog; a native platform
    // dialog has no such child, and the test would stop here.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    // Made once the dialog is open, so the first change it records is the closing.
    QSignalSpy finished(picker(), &FolderPicker::visibleChanged);

    if (row.typesNotes)
        QTest::keyClicks(field, notes);
    QTest::keyClick(field, row.key);

    ASSERT_TRUE(finished.count() > 0 || finished.wait(5000)) << "the dialog stayed open";
    const QString folder = row.chooses ? notes : QString();
    EXPECT_EQ(provider.markdownFolder(), folder);
    EXPECT_EQ(item("pathField")->property("text").toString(), folder);
    if (row.chooses) {
        // The two files are a.md and b.md from SetUp.
        EXPECT_EQ(provider.markdownFiles().size(), 2);
        EXPECT_EQ(shownMessage(), QStringLiteral("Selected: ") + notes);
        EXPECT_THAT(log, Contains("Selected Directory: " + notes.toStdString()));
    } else {
        EXPECT_EQ(shownMessage(), QString());
        // Stricter than Contains above: cancelling must leave this one line and no other, while a
        // choice may log more around its line.
        EXPECT_THAT(log, ElementsAre("No directory selected."));
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WindowPickerTest,
                         ::testing::Values(PickRow{"TypedFolder", true, Qt::Key_Return, true},
                                           PickRow{"Escape", false, Qt::Key_Escape, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What is dragged onto the window, in the test's notes folder, and which folder the drop
// chooses (none: refused).
struct DropRow {
    const char* name;
    // The rows are built before the test's folder exists, so each holds a function that fills the
    // data once the path is known.
    std::function<void(QMimeData&, const QString& notes)> fill;
    bool whileGenerating;
    std::optional<QString> chosen; // relative to the notes folder: "" is the folder itself
};

void PrintTo(const DropRow& row, std::ostream* out) {
    *out << row.name;
}

void setLocalUrls(QMimeData& data, const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
}

class WindowDropTest : public WindowDesktopTest, public ::testing::WithParamInterface<DropRow> {
  protected:
    // Drags the data onto the middle of the window and drops it; returns whether the window
    // took the drag (the drop cursor) while it moved over it.
    bool dragAndDrop(const QMimeData& data) {
        const QPoint middle(window->width() / 2, window->height() / 2);
        QDragEnterEvent enter(middle, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        // sendEvent delivers at once, so the event's accepted flag can be read as soon as it
        // returns.
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(middle + QPoint(4, 4), Qt::CopyAction | Qt::LinkAction, &data,
                            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        const bool taken = enter.isAccepted() && move.isAccepted();
        // Sent even when the drag was refused, so the refusal rows also prove that a drop arriving
        // anyway chooses nothing.
        QDropEvent drop(middle + QPoint(4, 4), Qt::CopyAction | Qt::LinkAction, &data,
                        Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        return taken;
    }
};

TEST_P(WindowDropTest, ChoosesTheFolderAsThePickerWould) {
    const DropRow& row = GetParam();
    makeNotes(QStringLiteral("Notes/Archive"), {});
    testkit::writeBytes((notes + QStringLiteral("/picture.png")).toStdString(), "\x89PNG");
    // A refused drop must leave the folder as it was: the notes folder in the generating row, none
    // in the others.
    const QString before = row.whileGenerating ? notes : QString();
    if (row.whileGenerating) {
        provider.updateFolderData(notes);
        startHeldGeneration();
    }
    QMimeData data;
    row.fill(data, notes);

    const bool taken = dragAndDrop(data);

    EXPECT_EQ(taken, row.chosen.has_value());
    if (row.chosen) {
        // With "Archive" the expected path is the notes path plus "/Archive"; with "" it is the
        // notes path itself, without a trailing slash.
        const QString folder = row.chosen->isEmpty() ? notes : notes + '/' + *row.chosen;
        EXPECT_EQ(provider.markdownFolder(), folder);
        EXPECT_EQ(item("pathField")->property("text").toString(), folder);
        EXPECT_EQ(shownMessage(), QStringLiteral("Selected: ") + folder);
    } else {
        EXPECT_EQ(provider.markdownFolder(), before);
        EXPECT_EQ(shownMessage(), QString());
    }
    releaseGeneration();
}

// A Markdown file stands for its parent, so a.md gives "". Two folders are refused although each
// is accepted alone, and the last row drops the same Archive as ASubfolder, leaving the running
// sequence as the sole difference.
INSTANTIATE_TEST_SUITE_P(
    Drops, WindowDropTest,
    ::testing::Values(
        DropRow{"AFolder", [](QMimeData& d, const QString& n) { setLocalUrls(d, {n}); }, false,
                QString()},
        DropRow{"AMarkdownFileChoosesItsFolder",
                [](QMimeData& d, const QString& n) { setLocalUrls(d, {n + "/a.md"}); }, false,
                QString()},
        DropRow{"ASubfolder",
                [](QMimeData& d, const QString& n) { setLocalUrls(d, {n + "/Archive"}); }, false,
                QStringLiteral("Archive")},
        DropRow{"TwoFolders",
                [](QMimeData& d, const QString& n) { setLocalUrls(d, {n, n + "/Archive"}); }, false,
                std::nullopt},
        DropRow{"AFileOfAnotherKind",
                [](QMimeData& d, const QString& n) { setLocalUrls(d, {n + "/picture.png"}); },
                false, std::nullopt},
        DropRow{"APathThatDoesNotExist",
                [](QMimeData& d, const QString& n) { setLocalUrls(d, {n + "/Gone"}); }, false,
                std::nullopt},
        DropRow{"ARemoteUrl",
                [](QMimeData& d, const QString&) {
                    d.setUrls({QUrl(QStringLiteral("https://example.org/Notes"))});
                },
                false, std::nullopt},
        DropRow{"Text", [](QMimeData& d, const QString& n) { d.setText(n); }, false, std::nullopt},
        DropRow{"AFolderWhileGenerating",
                [](QMimeData& d, const QString& n) { setLocalUrls(d, {n + "/Archive"}); }, true,
                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
