// SPDX-License-Identifier: MIT
#include "settings_portal.h"

#include <QDBusError>

namespace velmora::testkit {
namespace {

// Serves a single setting, the color scheme, over D-Bus in the portal's place. Both read slots
// check the requested key, wrap the current value and pass it through answer(), which returns it
// at once or parks it with its message. Parked answers go out together in releaseAnswers().
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

SettingsPortal::SettingsPortal(const QDBusConnection& bus, Options options)
    : bus_(bus), options_(options) {
    // The object is registered before the name, so a client that sees the name appear finds the
    // object there.
    serving_ =
        bus_.registerObject(portalPath, this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        bus_.registerService(portalService);
}

SettingsPortal::~SettingsPortal() {
    bus_.unregisterService(portalService);
    bus_.unregisterObject(portalPath);
}

void SettingsPortal::setColorScheme(unsigned int value) {
    // Stored before the signal, so a client that reads in response gets the new value.
    options_.colorScheme = value;
    emit SettingChanged(appearanceGroup, colorSchemeKey, QDBusVariant(value));
}

void SettingsPortal::releaseAnswers() {
    // The two lists run in parallel: entry i of one answers entry i of the other, with the value
    // as it was when the call came.
    for (qsizetype i = 0; i < held_.size(); ++i)
        bus_.send(held_[i].createReply(QVariant::fromValue(heldValues_[i])));
    held_.clear();
    heldValues_.clear();
}

QDBusVariant SettingsPortal::ReadOne(const QString& group, const QString& key) {
    if (!options_.answersReadOne) {
        // An error reply makes Qt ignore the slot's return value, so the empty one is not sent.
        sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ReadOne"));
        return {};
    }
    if (!isAppearanceKey(group, key))
        return {};
    return answer(QDBusVariant(options_.colorScheme));
}

QDBusVariant SettingsPortal::Read(const QString& group, const QString& key) {
    if (!isAppearanceKey(group, key))
        return {};
    // One variant inside another: a scheme of 1 travels as variant(variant(1)), where ReadOne
    // sends variant(1).
    return answer(QDBusVariant(QVariant::fromValue(QDBusVariant(options_.colorScheme))));
}

// The real portal's answer for a setting it does not have.
bool SettingsPortal::isAppearanceKey(const QString& group, const QString& key) {
    if (group == appearanceGroup && key == colorSchemeKey)
        return true;
    sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                   QStringLiteral("Requested setting not found"));
    return false;
}

QDBusVariant SettingsPortal::answer(const QDBusVariant& value) {
    if (!options_.holdsAnswers)
        return value;
    // Tells Qt not to reply on return, so the caller keeps waiting and the empty value below goes
    // nowhere.
    setDelayedReply(true);
    held_.append(message());
    heldValues_.append(value);
    return {};
}

} // namespace velmora::testkit
