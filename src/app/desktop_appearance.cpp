// SPDX-License-Identifier: MIT
#include "desktop_appearance.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include "appearance_palette.h"
#include "appearance_portal.h"

namespace velmora {

DesktopAppearance::DesktopAppearance(QObject* parent) : QObject(parent) {}

void DesktopAppearance::setPreference(Preference preference) {
    preference = preferenceFromValue(static_cast<unsigned int>(preference));
    if (preference == preference_)
        return;
    preference_ = preference;
    emit preferenceChanged();
}

void DesktopAppearance::markAnswered() {
    if (answered_)
        return;
    answered_ = true;
    emit answered();
}

// A nested loop rather than a blocking call: the question stays pending after the deadline,
// and its answer applies whenever it comes.
bool waitForAnswer(DesktopAppearance& appearance, QDeadlineTimer deadline) {
    if (appearance.hasAnswered() || deadline.hasExpired())
        return appearance.hasAnswered();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(deadline.remainingTime()), &loop, &QEventLoop::quit);
    QObject::connect(&appearance, &DesktopAppearance::answered, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return appearance.hasAnswered();
}

DesktopAppearance::Preference preferenceFromValue(unsigned int value) {
    switch (value) {
    case DesktopAppearance::PreferDark:
        return DesktopAppearance::PreferDark;
    case DesktopAppearance::PreferLight:
        return DesktopAppearance::PreferLight;
    default:
        return DesktopAppearance::NoPreference;
    }
}

// macOS hands its system appearance to Qt as the application palette; other desktops answer
// through the portal on the session bus.
void followDesktopAppearance(DesktopAppearance& appearance) {
#if defined(Q_OS_MACOS)
    new PaletteAppearance(appearance);
#else
    auto* portal = new PortalAppearance(QDBusConnection::sessionBus(), appearance);
    portal->start();
#endif
}

} // namespace velmora
