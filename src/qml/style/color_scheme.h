// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

#include "material_scheme.h"

namespace velmora {

// Velmora's brand colour, the seed of its whole colour scheme.
inline constexpr material::Argb seedColor = 0xFF673AB7;

// The Material 3 "tonal spot" scheme of one seed colour, for QML: one read-only colour
// property per role of material::schemeRoles(), named as Material names it (`primary`,
// `onPrimaryContainer`, ...). The style's controls take every colour from these and nowhere else.
// The light scheme is Velmora's own; `dark` switches every role at once to the dark scheme of
// the same seed, for desktops that prefer a dark appearance.
class ColorScheme : public QQmlPropertyMap {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QColor seed READ seed WRITE setSeed NOTIFY schemeChanged)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY schemeChanged)

  public:
    explicit ColorScheme(QObject* parent = nullptr);

    QColor seed() const { return QColor::fromRgba(seed_); }
    // The seed is taken opaque, as the scheme's algorithm expects.
    void setSeed(const QColor& seed);
    bool isDark() const { return dark_; }
    void setDark(bool dark);

  signals:
    void schemeChanged();

  protected:
    // Roles follow the seed only; a binding in QML cannot overwrite one.
    QVariant updateValue(const QString& key, const QVariant& input) override;

  private:
    void publishRoles();

    material::Argb seed_ = seedColor;
    bool dark_ = false;
};

} // namespace velmora
