// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>

#include "accessible_controls.h"
#include "descriptor_limit.h"
#include "desktop_appearance.h"
#include "folder_provider.h"

Q_IMPORT_QML_PLUGIN(VelmoraAppPlugin)
Q_IMPORT_QML_PLUGIN(VelmoraStylePlugin)
Q_IMPORT_QML_PLUGIN(VelmoraScreensPlugin)

int main(int argc, char* argv[]) {
    velmora::raiseOpenFileLimit(); // the preview serves many connections and files at once
    // A QApplication, not a QGuiApplication: the folder picker's dialog is a Qt Widgets one.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    // The desktop entry's name, so that Wayland and X11 desktops match the window to it.
    QApplication::setDesktopFileName(QStringLiteral(VELMORA_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora/app-icon.svg")));
    velmora::installAccessibleControls();

    // The one provider, shared by every screen. It is created before the engine so that it
    // outlives every object bound to it; a running preview ends with it, at exit.
    velmora::FolderProvider provider;
    // The desktop is asked for light or dark first and answers while the window is made; the
    // window shows once the answer is in (or 100 ms passed), so a dark desktop never sees it
    // flash white.
    velmora::DesktopAppearance appearance;
    const QDeadlineTimer appearanceDeadline(velmora::firstAnswerBound);
    velmora::followDesktopAppearance(appearance);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("provider"), QVariant::fromValue(&provider)},
                                 {QStringLiteral("appearance"), QVariant::fromValue(&appearance)},
                                 {QStringLiteral("visible"), false}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(EXIT_FAILURE); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/MainApp.qml")));
    velmora::waitForAnswer(appearance, appearanceDeadline);
    for (QObject* root : engine.rootObjects()) {
        if (auto* window = qobject_cast<QWindow*>(root))
            window->show();
    }
    return QApplication::exec();
}
