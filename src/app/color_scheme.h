/*
 * Turns one seed colour into the full set of colours that QML binds to. The generated scheme is
 * stored beside its seed, and each role getter only reads a field of it through one shared
 * conversion, so reading a colour never runs the algorithm. Writing the seed replaces the stored
 * scheme and then emits a single signal, which makes the bindings read their roles again. Until a
 * seed is written, the scheme is that of the brand colour.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

#include "material_scheme.h"

namespace velmora {

// Velmora's brand colour, the seed of its whole colour scheme.
inline constexpr std::uint32_t seedColor = 0xFF673AB7;

// The Material 3 light "tonal spot" scheme of one seed colour, role by role, for QML.
// The style's controls take every colour from these roles and nowhere else.
class ColorScheme : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QColor seed READ seed WRITE setSeed NOTIFY schemeChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY schemeChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY schemeChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY schemeChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY schemeChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY schemeChanged)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY schemeChanged)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor error READ error NOTIFY schemeChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY schemeChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor background READ background NOTIFY schemeChanged)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY schemeChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY schemeChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY schemeChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY schemeChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY schemeChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY schemeChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY schemeChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY schemeChanged)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY schemeChanged)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY schemeChanged)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY schemeChanged)

  public:
    // Computes the default scheme at once, so the roles hold usable colours before QML assigns a
    // seed. The parent must keep its default: QML creates the element without constructor
    // arguments. A different seed set in QML costs a second computation.
    explicit ColorScheme(QObject* parent = nullptr);

    // Comes back opaque whatever was written: a seed given as 0x80673AB7 is stored, and read here,
    // as 0xFF673AB7. Compare colours without their alpha when checking it against the value that
    // was set.
    QColor seed() const { return QColor::fromRgba(seed_); }
    // The seed is taken opaque, as the scheme's algorithm expects.
    void setSeed(const QColor& seed);

    // A new role needs three things that agree: a field in the material scheme, a getter here and
    // a property notified by schemeChanged. Without that notification a binding would keep the
    // colour of the old seed.
    QColor primary() const { return role(&material::Scheme::primary); }
    QColor onPrimary() const { return role(&material::Scheme::onPrimary); }
    QColor primaryContainer() const { return role(&material::Scheme::primaryContainer); }
    QColor onPrimaryContainer() const { return role(&material::Scheme::onPrimaryContainer); }
    QColor secondary() const { return role(&material::Scheme::secondary); }
    QColor onSecondary() const { return role(&material::Scheme::onSecondary); }
    QColor secondaryContainer() const { return role(&material::Scheme::secondaryContainer); }
    QColor onSecondaryContainer() const { return role(&material::Scheme::onSecondaryContainer); }
    QColor tertiary() const { return role(&material::Scheme::tertiary); }
    QColor onTertiary() const { return role(&material::Scheme::onTertiary); }
    QColor tertiaryContainer() const { return role(&material::Scheme::tertiaryContainer); }
    QColor onTertiaryContainer() const { return role(&material::Scheme::onTertiaryContainer); }
    // The error roles take the same path as the others, out of the stored scheme, so they too are
    // announced again after a change of seed.
    QColor error() const { return role(&material::Scheme::error); }
    QColor onError() const { return role(&material::Scheme::onError); }
    QColor errorContainer() const { return role(&material::Scheme::errorContainer); }
    QColor onErrorContainer() const { return role(&material::Scheme::onErrorContainer); }
    QColor background() const { return role(&material::Scheme::background); }
    QColor onBackground() const { return role(&material::Scheme::onBackground); }
    QColor surface() const { return role(&material::Scheme::surface); }
    QColor onSurface() const { return role(&material::Scheme::onSurface); }
    QColor surfaceVariant() const { return role(&material::Scheme::surfaceVariant); }
    QColor onSurfaceVariant() const { return role(&material::Scheme::onSurfaceVariant); }
    QColor surfaceDim() const { return role(&material::Scheme::surfaceDim); }
    QColor surfaceBright() const { return role(&material::Scheme::surfaceBright); }
    // The fields passed to role() share one type, so naming the wrong one still compiles and shows
    // only as a wrong colour on screen. Keep getter, field and property names the same.
    QColor surfaceContainerLowest() const {
        return role(&material::Scheme::surfaceContainerLowest);
    }
    QColor surfaceContainerLow() const { return role(&material::Scheme::surfaceContainerLow); }
    QColor surfaceContainer() const { return role(&material::Scheme::surfaceContainer); }
    QColor surfaceContainerHigh() const { return role(&material::Scheme::surfaceContainerHigh); }
    QColor surfaceContainerHighest() const {
        return role(&material::Scheme::surfaceContainerHighest);
    }
    // The colour is returned by value: C++ code that keeps it holds the old one after the seed
    // changes, and has to read again on schemeChanged. QML bindings do that by themselves.
    QColor outline() const { return role(&material::Scheme::outline); }
    QColor outlineVariant() const { return role(&material::Scheme::outlineVariant); }
    QColor shadow() const { return role(&material::Scheme::shadow); }
    QColor scrim() const { return role(&material::Scheme::scrim); }
    QColor surfaceTint() const { return role(&material::Scheme::surfaceTint); }
    QColor inverseSurface() const { return role(&material::Scheme::inverseSurface); }
    QColor inverseOnSurface() const { return role(&material::Scheme::inverseOnSurface); }
    QColor inversePrimary() const { return role(&material::Scheme::inversePrimary); }

  signals:
    // Emitted after both the seed and the scheme are replaced, so a binding that runs during the
    // signal sees new values throughout, never a mix of two schemes. It also serves as the
    // notification of the seed itself.
    void schemeChanged();

  private:
    // Picks the field by pointer to member and unpacks it as 0xAARRGGBB: 0xFF673AB7 becomes red
    // 103, green 58, blue 183, alpha 255. fromRgba keeps the alpha byte, where QColor's
    // constructor from the same integer would ignore it.
    QColor role(std::uint32_t material::Scheme::*member) const {
        return QColor::fromRgba(scheme_.*member);
    }

    // Must stay declared before scheme_: members are initialised in declaration order, and the
    // constructor computes the scheme from this value. Its alpha byte is always 0xFF.
    std::uint32_t seed_ = seedColor;
    // Always the scheme of the current seed_; code that changes one must change the other before
    // it emits schemeChanged.
    material::Scheme scheme_;
};

} // namespace velmora
