// SPDX-License-Identifier: MIT
// One small Qt Quick window, started the way Velmora starts; WINDOW_QML names its QML.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral(WINDOW_QML)));
    return engine.rootObjects().isEmpty() ? 1 : QGuiApplication::exec();
}
