// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "accessible_controls.h"

Q_IMPORT_QML_PLUGIN(VelmoraAppPlugin)
Q_IMPORT_QML_PLUGIN(VelmoraStylePlugin)
Q_IMPORT_QML_PLUGIN(VelmoraScreensPlugin)

// The window's tests load the real screens, and the picker's dialog is a Qt Widgets one, so
// the application object is a QApplication, as in Velmora itself, with the same accessible
// description of buttons. Accessibility is switched
// on as an assistive technology would, so the screens build their accessible tree.
int main(int argc, char** argv) {
    // Listing the tests at build time runs this too, with no display to open.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Tests close the window with its quitting keys and go on: the application stays.
    QApplication::setQuitOnLastWindowClosed(false);
    velmora::installAccessibleControls();
    QAccessible::setActive(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
