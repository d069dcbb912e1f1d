// SPDX-License-Identifier: MIT
#include "private_bus.h"

namespace velmora::testkit {

// The daemon prints its address on a line of its own once it listens.
PrivateBus::PrivateBus() {
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    // Without forking, the daemon stays the process that QProcess can terminate. The address goes
    // to standard output, which is read below.
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    daemon_.start(QIODevice::ReadOnly);
    if (!daemon_.waitForStarted(10000))
        return;
    // Waits for a whole line, not just some bytes. If a wait fails first, the trimmed read may
    // leave the address empty.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    // Qt keeps connections by name, so each is dropped before its daemon ends.
    for (const QString& name : connections_)
        QDBusConnection::disconnectFromBus(name);
    daemon_.terminate();
    if (!daemon_.waitForFinished(10000))
        daemon_.kill();
}

QDBusConnection PrivateBus::connect(const QString& name) {
    connections_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

} // namespace velmora::testkit
