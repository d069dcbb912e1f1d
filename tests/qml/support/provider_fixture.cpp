// SPDX-License-Identifier: MIT
#include "provider_fixture.h"

#include <QDir>
#include <QFile>

namespace velmora::testkit {

ProviderFixture::ProviderFixture(QObject* parent) : QObject(parent) {
    // The generating thread logs too; QML hears of the lines on the fixture's own thread.
    logSink_.emplace([this](std::string_view line) {
        const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        QMetaObject::invokeMethod(this, [this, text] { appendLogLine(text); });
    });
}

void ProviderFixture::appendLogLine(const QString& line) {
    logLines_.append(line);
    emit logLinesChanged();
}

// The screens of a test may outlive the fixture by a moment, and their bindings must not
// find the provider gone; it goes once the event loop is back.
ProviderFixture::~ProviderFixture() {
    releaseGeneration();
    logSink_.reset();
    if (provider_)
        provider_.release()->deleteLater();
}

// The port is only known once QML has set portTaken, so the provider is made here.
void ProviderFixture::componentComplete() {
    unsigned short port = 0;
    if (portTaken_) {
        portHolder_.emplace();
        port = portHolder_->port();
    }
    provider_ = std::make_unique<FolderProvider>(port, [this](const std::string& url) {
        openedUrls_.append(QString::fromStdString(url));
        emit openedUrlsChanged();
    });
    provider_->setPageHook([gate = gate_](std::size_t written, std::size_t) {
        if (gate->hold && written == 1 && !gate->released)
            gate->open.acquire();
    });
}

void ProviderFixture::releaseGeneration() {
    if (!gate_->released.exchange(true))
        gate_->open.release();
}

QString ProviderFixture::makeFolder(const QString& name, const QStringList& notes) const {
    const QString folder = root_.path() + QLatin1Char('/') + name;
    if (!QDir().mkpath(folder))
        return {};
    for (const QString& note : notes) {
        QFile file(folder + QLatin1Char('/') + note);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("# " + note.toUtf8() + "\n\nA note.\n") < 0)
            return {};
    }
    return folder;
}

} // namespace velmora::testkit
