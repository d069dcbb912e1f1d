#include "hct.h"
#include "hct_solver.h"

#include "cam16.h"
#include "color_utils.h"

namespace velmora::material {

Hct Hct::fromArgb(Argb argb) {
    const Cam16 cam = Cam16::fromArgb(argb);
    return Hct{cam.hue, cam.chroma, lstarFromArgb(argb), argb};
}

Hct Hct::from(double hue, double chroma, double tone) {
    return fromArgb(solveHctToArgb(hue, chroma, tone));
}

} // namespace velmora::material
