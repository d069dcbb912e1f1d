// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>
#include <semaphore>

#include "folder_provider.h"
#include "foreign_listener.h"
#include "log.h"

namespace velmora::testkit {

// What a QML test of the window needs around a FolderProvider: a provider whose preview
// binds a port the system picks (or, with portTaken, a port another socket holds) and whose
// browser launches are recorded instead of made, a temporary folder for notes, and the log.
class ProviderFixture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool portTaken MEMBER portTaken_)
    Q_PROPERTY(bool holdGeneration READ holdGeneration WRITE setHoldGeneration)
    Q_PROPERTY(velmora::FolderProvider* provider READ provider CONSTANT)
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY logLinesChanged)

  public:
    explicit ProviderFixture(QObject* parent = nullptr);
    ~ProviderFixture() override;

    void classBegin() override {}
    void componentComplete() override;

    FolderProvider* provider() const { return provider_.get(); }
    QStringList openedUrls() const { return openedUrls_; }
    QStringList logLines() const { return logLines_; }
    bool holdGeneration() const { return gate_->hold; }
    void setHoldGeneration(bool hold) { gate_->hold = hold; }

    // Creates folder `name` in the temporary folder with one small note per file name and
    // returns its path, or an empty string when that fails.
    Q_INVOKABLE QString makeFolder(const QString& name, const QStringList& notes) const;

    // With holdGeneration set, a sequence stops after its first page until this is called,
    // as a long run would; the fixture lets a held sequence go before it goes itself.
    Q_INVOKABLE void releaseGeneration();

  signals:
    void openedUrlsChanged();
    void logLinesChanged();

  private:
    void appendLogLine(const QString& line);

    bool portTaken_ = false;
    // Shared with the generating thread, which may outlive the fixture by a moment.
    struct Gate {
        std::atomic<bool> hold = false;
        std::atomic<bool> released = false;
        std::binary_semaphore open{0};
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    QTemporaryDir root_;
    QStringList openedUrls_;
    QStringList logLines_;
    std::optional<ScopedLogSink> logSink_;
    std::optional<ForeignListener> portHolder_;
    std::unique_ptr<FolderProvider> provider_;
};

} // namespace velmora::testkit
