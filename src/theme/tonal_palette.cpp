#include "tonal_palette.h"

#include "hct.h"

namespace velmora::material {

std::uint32_t TonalPalette::argbAt(double tone) const {
    return solveHctToArgb(hue_, chroma_, tone);
}

} // namespace velmora::material
