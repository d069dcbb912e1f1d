// SPDX-License-Identifier: MIT
// A desktop portal that floods its appearance setting, for the flood benchmark (portal_flood.sh):
//   velmora_portal_flood COUNT SECONDS
// Serves the stand-in portal on the session bus, saying light, and prints "ready". On a line
// on standard input it signals SettingChanged COUNT times, spread evenly over SECONDS (0: as
// fast as it can), alternating dark and light and ending dark, so that a window which applies
// the latest value ends dark. Once the bus has taken every signal it prints
// "flooded COUNT in MS ms", and serves on until ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "settings_portal.h"

namespace {

constexpr unsigned int prefersDark = 1;
constexpr unsigned int prefersLight = 2;

// Sends the flood in ticks of a few milliseconds, each catching up with the even spread.
class Flood : public QObject {
  public:
    Flood(velmora::testkit::SettingsPortal& portal, qint64 count, qint64 milliseconds)
        : portal_(portal), count_(count), milliseconds_(milliseconds) {
        tick_.setInterval(2);
        tick_.setTimerType(Qt::PreciseTimer);
        connect(&tick_, &QTimer::timeout, this, &Flood::sendDue);
    }

    void start() {
        clock_.start();
        tick_.start();
        sendDue();
    }

  private:
    void sendDue() {
        const qint64 due = milliseconds_ <= 0
                               ? count_
                               : std::min(count_, count_ * clock_.elapsed() / milliseconds_);
        for (; sent_ < due; ++sent_)
            portal_.setColorScheme((count_ - sent_) % 2 == 1 ? prefersDark : prefersLight);
        if (sent_ < count_)
            return;
        tick_.stop();
        // A call after the signals returns once the bus daemon has read every one of them.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.portal.Desktop"));
        std::printf("flooded %lld in %lld ms\n", static_cast<long long>(count_),
                    static_cast<long long>(clock_.elapsed()));
        std::fflush(stdout);
    }

    velmora::testkit::SettingsPortal& portal_;
    qint64 count_;
    qint64 milliseconds_;
    qint64 sent_ = 0;
    QElapsedTimer clock_;
    QTimer tick_;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool countIsNumber = false;
    bool secondsIsNumber = false;
    const qint64 count = arguments.value(1).toLongLong(&countIsNumber);
    const double seconds = arguments.value(2).toDouble(&secondsIsNumber);
    if (!countIsNumber || !secondsIsNumber || count < 1 || seconds < 0) {
        std::fputs("usage: velmora_portal_flood COUNT SECONDS\n", stderr);
        return 2;
    }
    velmora::testkit::SettingsPortal portal(QDBusConnection::sessionBus(),
                                            {.colorScheme = prefersLight});
    if (!portal.isServing()) {
        std::fputs("velmora_portal_flood: cannot take the portal's name on the session bus\n",
                   stderr);
        return 1;
    }
    Flood flood(portal, count, static_cast<qint64>(seconds * 1000));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        input.setEnabled(false);
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) > 0)
            flood.start();
    });
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
