// SPDX-License-Identifier: MIT
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(VelmoraAppPlugin)
Q_IMPORT_QML_PLUGIN(VelmoraStylePlugin)
Q_IMPORT_QML_PLUGIN(VelmoraScreensPlugin)
Q_IMPORT_QML_PLUGIN(VelmoraTestSupportPlugin)

// The window's modules are linked in and live in the resources, where the application
// finds them too.
class Setup : public QObject {
    Q_OBJECT

  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(velmora_qml, Setup)

#include "main.moc"
