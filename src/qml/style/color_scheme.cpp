// SPDX-License-Identifier: MIT
#include "color_scheme.h"

#include "tonal_spot.h"

namespace velmora {

// Publishes the colours worked out from a seed and a dark flag as map entries. Both setters store,
// republish and only then signal, so a schemeChanged handler reads the new colours.
ColorScheme::ColorScheme(QObject* parent) : QQmlPropertyMap(this, parent) {
    publishRoles();
}

void ColorScheme::setSeed(const QColor& seed) {
    // Forced opaque before the comparison, so a seed that differs only in alpha changes nothing.
    const material::Argb argb = seed.rgb() | 0xFF000000u;
    if (argb == seed_)
        return;
    seed_ = argb;
    publishRoles();
    emit schemeChanged();
}

void ColorScheme::setDark(bool dark) {
    if (dark == dark_)
        return;
    dark_ = dark;
    publishRoles();
    emit schemeChanged();
}

QVariant ColorScheme::updateValue(const QString& key, const QVariant&) {
    // Answering a QML write with the current value leaves the role as it was.
    return value(key);
}

void ColorScheme::publishRoles() {
    const material::Scheme scheme = material::tonalSpotScheme(seed_, dark_, 0.0);
    for (const material::SchemeRole& role : material::schemeRoles()) {
        insert(QString::fromLatin1(role.name.data(), static_cast<qsizetype>(role.name.size())),
               QColor::fromRgba(scheme.*role.member));
    }
}

} // namespace velmora
