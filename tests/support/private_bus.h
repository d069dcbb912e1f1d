// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace velmora::testkit {

// A D-Bus session bus of a test's own: a dbus-daemon started for it and ended with it, so
// that nothing the test serves or asks for meets the desktop's bus.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    QString address() const { return address_; }
    // A new connection to the bus, under a name of its own; it ends with the bus.
    QDBusConnection connect(const QString& name);

  private:
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

} // namespace velmora::testkit
