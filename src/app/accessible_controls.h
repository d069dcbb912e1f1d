// SPDX-License-Identifier: MIT
#pragma once

namespace velmora {

// Qt Quick 6.4 exposes a disabled button or text field to assistive technology as enabled,
// and still offers their actions, so a screen reader presents a control that cannot work.
// This installs an accessibility factory that describes every Qt Quick button and text field
// by its real state: role and name as set in QML, disabled while the control is, a button's
// press action only while it is enabled, and a text field's text, cursor and selection. Each
// tells when it becomes unavailable or available again, a text field tells each edit, and a
// progress bar offers its value. Each text an Announcer says is a notification on Qt versions
// without announcements.
// Call it once the application object exists and before any window is shown: the factory
// installed last is asked first, and Qt Quick installs its own as its library loads.
void installAccessibleControls();

} // namespace velmora
