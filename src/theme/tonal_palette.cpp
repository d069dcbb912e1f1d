#include "tonal_palette.h"

#include "hct_solver.h"

namespace velmora::material {

Argb TonalPalette::argbAt(double tone) const {
    return solveHctToArgb(hue_, chroma_, tone);
}

} // namespace velmora::material
