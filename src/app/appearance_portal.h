#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>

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

    // Subscribes to changes, asks for the current value and returns once the portal answered
    // or `bound` passed, whichever is first; a later answer is still taken.
    void start(std::chrono::milliseconds bound);
    // Whether the portal answered the first question (with a value or an error).
    bool hasAnswered() const { return answered_; }

  signals:
    void answered();

  private slots:
    void takeChange(const QDBusMessage& change);

  private:
    void ask(const QString& method);
    void takeAnswer(QDBusPendingCallWatcher& call, const QString& method);
    void apply(const QVariant& value);
    void finishAnswer();

    QDBusConnection bus_;
    DesktopAppearance& appearance_;
    bool answered_ = false;
    // A change signalled before the first answer is newer than that answer.
    bool changeSeen_ = false;
};

} // namespace velmora
