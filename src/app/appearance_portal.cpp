// SPDX-License-Identifier: MIT
#include "appearance_portal.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "desktop_appearance.h"

namespace velmora {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// ReadOne answers the value in one variant; the older Read wraps it in one more.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalAppearance::PortalAppearance(const QDBusConnection& bus, DesktopAppearance& appearance)
    : QObject(&appearance), bus_(bus), appearance_(appearance) {}

void PortalAppearance::start() {
    if (!bus_.isConnected()) {
        appearance_.markAnswered();
        return;
    }
    // The whole message rather than typed arguments: Qt 6.4's D-Bus does not connect a slot
    // taking a QDBusVariant to the signal's variant argument.
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                 this, SLOT(takeChange(QDBusMessage)));
    ask(QStringLiteral("ReadOne"));
}

void PortalAppearance::ask(const QString& method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << appearanceGroup << colorSchemeKey;
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                takeAnswer(*finished, method);
            });
}

// Portals older than ReadOne answer only Read. Any other error (no portal, no such
// setting) leaves the appearance as it is.
void PortalAppearance::takeAnswer(QDBusPendingCallWatcher& call, const QString& method) {
    const QDBusPendingReply<QDBusVariant> reply = call;
    if (reply.isError()) {
        if (reply.error().type() == QDBusError::UnknownMethod && method == u"ReadOne") {
            ask(QStringLiteral("Read"));
            return;
        }
    } else if (!changeSeen_) {
        apply(reply.argumentAt(0));
    }
    appearance_.markAnswered();
}

void PortalAppearance::takeChange(const QDBusMessage& change) {
    const QVariantList arguments = change.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != appearanceGroup ||
        arguments[1].toString() != colorSchemeKey)
        return;
    changeSeen_ = true;
    apply(arguments[2]);
}

void PortalAppearance::apply(const QVariant& value) {
    bool isNumber = false;
    const unsigned int number = unwrapped(value).toUInt(&isNumber);
    appearance_.setPreference(isNumber ? preferenceFromValue(number)
                                       : DesktopAppearance::NoPreference);
}

} // namespace velmora
