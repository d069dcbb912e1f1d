// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlextensionplugin.h>

#include <string>

#include "accessible_controls.h"
#include "folder_provider.h"

Q_IMPORT_QML_PLUGIN(VelmoraAppPlugin)
Q_IMPORT_QML_PLUGIN(VelmoraStylePlugin)
Q_IMPORT_QML_PLUGIN(VelmoraScreensPlugin)

// Velmora's window as main.cpp makes it, for screen_reader_test.py to drive by keyboard and
// listen to over AT-SPI, but with its preview on a port the system picks (the fixed one may be
// taken, or another test's) and browser launches that go nowhere.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    velmora::installAccessibleControls();

    velmora::FolderProvider provider{0, [](const std::string&) {}};
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("provider"), QVariant::fromValue(&provider)}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(EXIT_FAILURE); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/MainApp.qml")));
    return QApplication::exec();
}
