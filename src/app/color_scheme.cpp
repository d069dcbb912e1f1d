/*
 * Recomputes the whole scheme when the opaque seed changes, then announces it once; setting the
 * same colour again does nothing.
 */
#include "color_scheme.h"

namespace velmora {

ColorScheme::ColorScheme(QObject* parent)
    : QObject(parent), scheme_(material::lightTonalSpotScheme(seed_)) {}

void ColorScheme::setSeed(const QColor& seed) {
    const std::uint32_t argb = seed.rgb() | 0xFF000000u;
    if (argb == seed_)
        return;
    seed_ = argb;
    scheme_ = material::lightTonalSpotScheme(seed_);
    emit schemeChanged();
}

} // namespace velmora
