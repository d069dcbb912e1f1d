// SPDX-License-Identifier: MIT
// "Generate Site" over a notes folder, either pressed in Velmora's window (the window as the
// application shows it, painting its progress) or run as the bare generate sequence, in the
// same kind of process. Prints one line: the mode, wall seconds and CPU seconds of the run.
// Usage: velmora_window_generate_bench window|sequence NOTES_FOLDER

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "folder_data.h"
#include "folder_provider.h"
#include "site.h"

Q_IMPORT_QML_PLUGIN(VelmoraAppPlugin)
Q_IMPORT_QML_PLUGIN(VelmoraStylePlugin)
Q_IMPORT_QML_PLUGIN(VelmoraScreensPlugin)

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall and CPU time from construction to print().
class Stopwatch {
  public:
    void print(const char* mode) const {
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_;
        std::printf("%s wall %.3f s cpu %.3f s\n", mode, wall.count(), cpuSeconds() - cpu_);
    }

  private:
    std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
    double cpu_ = cpuSeconds();
};

int runSequence(const std::string& notes) {
    velmora::FolderData data;
    data.markdownFolder = notes;
    velmora::loadMarkdownFiles(data);
    const Stopwatch stopwatch;
    const velmora::GenerateReport report = velmora::runGenerateSite(data);
    stopwatch.print("sequence");
    return report.error.empty() ? 0 : 1;
}

// Presses Generate once the window has shown its first frame, and quits when it ended.
int runWindow(const std::string& notes) {
    velmora::FolderProvider provider(0, [](const std::string&) {});
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("provider"), QVariant::fromValue(&provider)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/MainApp.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    provider.updateFolderData(QString::fromStdString(notes));
    std::optional<Stopwatch> stopwatch;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &provider,
        [&] {
            if (stopwatch)
                return;
            stopwatch.emplace();
            provider.generateSite();
        },
        Qt::QueuedConnection);
    QObject::connect(&provider, &velmora::FolderProvider::generatingChanged, [&] {
        if (provider.isGenerating())
            return;
        stopwatch->print("window");
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "sequence") != 0)) {
        std::fprintf(stderr, "usage: %s window|sequence NOTES_FOLDER\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv); // as Velmora starts, in both modes
    const std::string notes = argv[2];
    return std::strcmp(argv[1], "window") == 0 ? runWindow(notes) : runSequence(notes);
}
