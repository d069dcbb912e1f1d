#pragma once

namespace velmora {

// Qt Quick 6.4 exposes a disabled button to assistive technology as enabled, and pressing
// it there does nothing, so a screen reader offers a button that cannot work. This installs
// an accessibility factory that describes every Qt Quick button by its real state: role and
// name as set in QML, disabled while the button is, and a press action only while enabled.
// Call it once the application object exists and before any window is shown: the factory
// installed last is asked first, and Qt Quick installs its own as its library loads.
void installAccessibleButtons();

} // namespace velmora
