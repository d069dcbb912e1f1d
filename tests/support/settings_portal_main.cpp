// SPDX-License-Identifier: MIT
// A stand-in desktop portal on the session bus, saying light or dark, for the start-up
// benchmark and the pictures of the window:
//   velmora_settings_portal COLOR_SCHEME [--read-only]
// COLOR_SCHEME is the portal's value (0 none, 1 dark, 2 light); --read-only answers only the
// older Read. Prints "ready" once the portal is on the bus, then serves until ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QStringList>

#include <cstdio>

#include "settings_portal.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool isNumber = false;
    const unsigned int value = arguments.value(1).toUInt(&isNumber);
    if (!isNumber) {
        std::fputs("usage: velmora_settings_portal COLOR_SCHEME [--read-only]\n", stderr);
        return 2;
    }
    velmora::testkit::SettingsPortal portal(
        QDBusConnection::sessionBus(),
        {.colorScheme = value, .answersReadOne = !arguments.contains(u"--read-only")});
    if (!portal.isServing()) {
        std::fputs("velmora_settings_portal: cannot take the portal's name on the session bus\n",
                   stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
