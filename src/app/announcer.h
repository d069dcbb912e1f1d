// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Says a short text to a screen reader without moving the keyboard focus: an outcome, a
// failure, a change of state the person did not move to.
//
// Qt 6.8 sends it as an announcement, with its politeness. Qt 6.4 has no announcements, and
// Orca 43 says nothing of a name that changes away from the focus, but it speaks a
// notification as it shows: so there each text becomes an Announcement, a notification of its
// own that shows once. Its own, because the reader asks for the name only as it handles the
// showing, by which time a short run's outcome may already follow its start. Qt 6.4's AT-SPI
// bridge has no way to carry the politeness; the reader hears every text as it comes.
class Announcer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY announced)

  public:
    enum Politeness {
        Polite,   // an outcome: said after what the reader is saying
        Assertive // a failure: said at once
    };
    Q_ENUM(Politeness)

    explicit Announcer(QQuickItem* parent = nullptr);

    Q_INVOKABLE void announce(const QString& text, velmora::Announcer::Politeness politeness);

    // The last text said.
    QString text() const { return text_; }
    Politeness politeness() const { return politeness_; }

  signals:
    void announced();

  private:
    QString text_;
    Politeness politeness_ = Polite;
};

// One text said through a notification (Qt before 6.8): a child of its Announcer, exposed by
// installAccessibleControls, kept a minute so that any reader has read it, then gone.
class Announcement : public QObject {
    Q_OBJECT

  public:
    Announcement(const QString& text, Announcer::Politeness politeness, Announcer* announcer);

    QString text() const { return text_; }
    Announcer::Politeness politeness() const { return politeness_; }
    Announcer* announcer() const { return static_cast<Announcer*>(parent()); }

  private:
    QString text_;
    Announcer::Politeness politeness_;
};

} // namespace velmora
