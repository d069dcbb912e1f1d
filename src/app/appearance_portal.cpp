// SPDX-License-Identifier: MIT
#include "appearance_portal.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <utility>

namespace velmora {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// SettingChanged and ReadOne carry the value in one variant; the older Read wraps it in one
// more.
constexpr int documentedVariants = 1;

int variantsInAnswer(const QString& method) {
    return method == u"Read" ? documentedVariants + 1 : documentedVariants;
}

// The documented value is a uint32 in exactly that many variants; a portal saying anything
// else (an int32, a string, a deeper variant) says nothing this window understands.
DesktopAppearance::Preference preferenceFromPortal(QVariant value, int variants) {
    for (; variants > 0; --variants) {
        if (value.metaType() != QMetaType::fromType<QDBusVariant>())
            return DesktopAppearance::NoPreference;
        value = value.value<QDBusVariant>().variant();
    }
    if (value.metaType() != QMetaType::fromType<uint>())
        return DesktopAppearance::NoPreference;
    return preferenceFromValue(value.toUInt());
}

} // namespace

PortalAppearance::PortalAppearance(const QDBusConnection& bus, DesktopAppearance& appearance)
    : QObject(&appearance), bus_(bus), appearance_(appearance) {
    frame_.setSingleShot(true);
    frame_.setInterval(changeFrame);
    connect(&frame_, &QTimer::timeout, this, &PortalAppearance::applyLatest);
}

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
        appearance_.setPreference(
            preferenceFromPortal(reply.argumentAt(0), variantsInAnswer(method)));
    }
    // A change signalled meanwhile is newer than the answer; the window shows with it.
    applyLatest();
    appearance_.markAnswered();
}

void PortalAppearance::takeChange(const QDBusMessage& change) {
    const QVariantList arguments = change.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != appearanceGroup ||
        arguments[1].toString() != colorSchemeKey)
        return;
    changeSeen_ = true;
    latest_ = preferenceFromPortal(arguments[2], documentedVariants);
    if (!frame_.isActive())
        frame_.start();
}

void PortalAppearance::applyLatest() {
    if (latest_)
        appearance_.setPreference(*std::exchange(latest_, std::nullopt));
}

} // namespace velmora
