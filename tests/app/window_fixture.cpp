// SPDX-License-Identifier: MIT
#include "window_fixture.h"

#include <QTest>
#include <QUrl>

#include "temp_folder.h"

namespace velmora::testkit {

// Builds the real window around a folder provider and can park a generation right after its first
// page. The page hook blocks the run on the gate's semaphore, and releaseGeneration lets it go on.
// A successful load sets `window`; until then item finds nothing.
WindowFixture::WindowFixture() {
    // The hook holds its own shared_ptr because gate_, the last member, is destroyed before the
    // provider.
    provider.setPageHook([gate = gate_](std::size_t written, std::size_t) {
        if (gate->hold && written == 1 && !gate->released)
            gate->open.acquire();
    });
}

// A held sequence is let go before the window and the provider go.
WindowFixture::~WindowFixture() {
    releaseGeneration();
}

bool WindowFixture::load() {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("provider"), QVariant::fromValue(&provider)},
                                 {QStringLiteral("appearance"), QVariant::fromValue(&appearance)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/MainApp.qml")));
    if (!engine.rootObjects().isEmpty())
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    return window != nullptr;
}

QString WindowFixture::makeNotes(const QString& name, const QStringList& notes) const {
    const QString folder = root.path() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    for (const QString& note : notes)
        writeBytes((folder + QLatin1Char('/') + note).toStdString(), "# Note\n\ntext\n");
    return folder;
}

bool WindowFixture::generate(const QString& folder) {
    provider.updateFolderData(folder);
    provider.generateSite();
    return QTest::qWaitFor([&] { return !provider.isGenerating(); }, 10000);
}

void WindowFixture::releaseGeneration() {
    // Only the first call releases: a binary semaphore may not count above one, and the destructor
    // calls this again. `released` stays set, so a later hold has no effect.
    if (!gate_->released.exchange(true))
        gate_->open.release();
}

QQuickItem* WindowFixture::item(const char* objectName) const {
    // Items declared in the window are its children, not its content item's.
    return window ? window->findChild<QQuickItem*>(QLatin1String(objectName)) : nullptr;
}

} // namespace velmora::testkit
