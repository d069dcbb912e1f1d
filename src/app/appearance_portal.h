// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace velmora {

class DesktopAppearance;

// The desktop portal's appearance setting (`org.freedesktop.appearance` `color-scheme` of
// `org.freedesktop.portal.Settings`) on a D-Bus connection, fed into a DesktopAppearance: read
// once, then followed through the portal's SettingChanged signal. The portal is never started
// for this: without one running the appearance stays as it was.
class PortalAppearance : public QObject {
    Q_OBJECT

  public:
    PortalAppearance(const QDBusConnection& bus, DesktopAppearance& appearance);

    // Subscribes to changes and asks for the current value; returns at once. Without a bus
    // connection the appearance is marked answered as it is.
    void start();

  private slots:
    void takeChange(const QDBusMessage& change);

  private:
    void ask(const QString& method);
    void takeAnswer(QDBusPendingCallWatcher& call, const QString& method);
    void apply(const QVariant& value);

    QDBusConnection bus_;
    DesktopAppearance& appearance_;
    // A change signalled before the first answer is newer than that answer.
    bool changeSeen_ = false;
};

} // namespace velmora
