// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <semaphore>

#include "desktop_appearance.h"
#include "folder_provider.h"

namespace velmora::testkit {

// The real window, loaded as main.cpp loads it, around a provider whose preview binds a port
// the system picks and whose browser launches go nowhere; with a temporary folder for notes
// and a sequence that can be held after its first page, as a long run would be.
class WindowFixture {
  public:
    WindowFixture();
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    // Loads MainApp; false when it did not load.
    bool load();

    // A folder `name` in the temporary folder with one small note per file name.
    QString makeNotes(const QString& name, const QStringList& notes) const;
    // Generates a site of the folder and waits for the sequence to end.
    bool generate(const QString& folder);

    // From now on a sequence stops after its first page until releaseGeneration.
    void holdGeneration() { gate_->hold = true; }
    void releaseGeneration();

    QQuickItem* item(const char* objectName) const;

    QTemporaryDir root;
    DesktopAppearance appearance;
    FolderProvider provider{0, [](const std::string&) {}};
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;

  private:
    // Shared with the generating thread, which the provider joins as it goes.
    struct Gate {
        std::atomic<bool> hold = false;
        std::atomic<bool> released = false;
        std::binary_semaphore open{0};
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

} // namespace velmora::testkit
