// SPDX-License-Identifier: MIT
#include "announcer.h"

#include <QAccessible>
#include <QTimer>

#include <chrono>

namespace velmora {

// Records each text and signals it to QML, then passes it to assistive technology as an
// announcement event or, before Qt 6.8, as a short-lived child object.
Announcer::Announcer(QQuickItem* parent) : QQuickItem(parent) {}

void Announcer::announce(const QString& text, Politeness politeness) {
    text_ = text;
    politeness_ = politeness;
    // Emitted after both fields are set, so handlers read the new text, and even when
    // accessibility is inactive.
    emit announced();
    if (!QAccessible::isActive())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(this, text);
    announcement.setPoliteness(politeness == Assertive
                                   ? QAccessible::AnnouncementPoliteness::Assertive
                                   : QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&announcement);
#else
    auto* said = new Announcement(text, politeness, this);
    // With the child as context, the timer does nothing if the Announcer is destroyed first.
    QTimer::singleShot(std::chrono::minutes(1), said, &QObject::deleteLater);
    QAccessibleEvent shown(said, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}

Announcement::Announcement(const QString& text, Announcer::Politeness politeness,
                           Announcer* announcer)
    : QObject(announcer), text_(text), politeness_(politeness) {}

} // namespace velmora
