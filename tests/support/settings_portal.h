// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QObject>

namespace velmora::testkit {

// A desktop portal's Settings interface with only the appearance setting, served on a D-Bus
// connection under the portal's name and path, for tests, benchmarks and pictures that need a
// desktop saying light or dark. Like the real portal it answers ReadOne (or, as older portals
// do, only Read, with the value in one more variant) and signals SettingChanged.
class SettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

  public:
    struct Options {
        unsigned int colorScheme = 0;
        bool answersReadOne = true;
        // Answers wait until releaseAnswers(), as a portal that is slow to start would.
        bool holdsAnswers = false;
    };

    SettingsPortal(const QDBusConnection& bus, Options options);
    ~SettingsPortal() override;

    // Whether the portal's name and object are on the bus.
    bool isServing() const { return serving_; }
    // Changes the value and signals it, as the desktop does when the person switches.
    void setColorScheme(unsigned int value);
    void releaseAnswers();
    qsizetype heldAnswers() const { return held_.size(); }

  public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key);
    QDBusVariant Read(const QString& group, const QString& key);

  signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    bool isAppearanceKey(const QString& group, const QString& key);
    QDBusVariant answer(const QDBusVariant& value);

    QDBusConnection bus_;
    Options options_;
    bool serving_ = false;
    QList<QDBusMessage> held_;
    QList<QDBusVariant> heldValues_;
};

} // namespace velmora::testkit
