// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

#include "desktop_appearance.h"

class QDBusPendingCallWatcher;

namespace velmora {

// The desktop portal's appearance setting (`org.freedesktop.appearance` `color-scheme` of
// `org.freedesktop.portal.Settings`) on a D-Bus connection, fed into a DesktopAppearance: read
// once, then followed through the portal's SettingChanged signal. The portal is never started
// for this: without one running the appearance stays as it was. However fast the portal
// signals, only the latest value is applied, at most once a frame: each switch redraws the
// whole window, so a flood applied signal by signal would keep the window busy long after it.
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
    void applyLatest();

    QDBusConnection bus_;
    DesktopAppearance& appearance_;
    // A change signalled before the first answer is newer than that answer.
    bool changeSeen_ = false;
    // The latest change not yet applied, and the wait of a frame that gathers changes.
    std::optional<DesktopAppearance::Preference> latest_;
    QTimer frame_;
};

// How long changes are gathered before the latest is applied: a frame at 60 Hz.
inline constexpr std::chrono::milliseconds changeFrame{16};

} // namespace velmora
