#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QVariantMap>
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
    QApplication::setDesktopFileName(QStringLiteral("app.velmora.Velmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora/app.velmora.Velmora.svg")));
    velmora::installAccessibleControls();

    // The one provider, shared by every screen. It is created before the engine so that it
    // outlives every object bound to it; a running preview ends with it, at exit.
    velmora::FolderProvider provider;
    // Asked before the window exists, so that a dark desktop never sees it flash white.
    velmora::DesktopAppearance appearance;
    velmora::followDesktopAppearance(appearance);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("provider"), QVariant::fromValue(&provider)},
                                 {QStringLiteral("appearance"), QVariant::fromValue(&appearance)}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(EXIT_FAILURE); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/MainApp.qml")));
    return QApplication::exec();
}
