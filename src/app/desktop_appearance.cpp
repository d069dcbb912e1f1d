#include "desktop_appearance.h"

#include <QDBusConnection>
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
    portal->start(firstAnswerBound);
#endif
}

} // namespace velmora
