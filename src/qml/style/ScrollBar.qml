// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T

// A thin vertical scroll bar on the edge of a scrolling body. It stays in view whenever the
// content is taller than the view, so a person sees at once that there is more below.
T.ScrollBar {
    id: control

    implicitWidth: 12
    implicitHeight: 48
    padding: 2
    minimumSize: 0.1
    policy: size < 1.0 ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
    visible: policy === T.ScrollBar.AlwaysOn

    contentItem: Rectangle {
        implicitWidth: 8
        radius: width / 2
        color: Theme.alpha(Theme.colors.onSurfaceVariant, control.pressed ? 0.7 : 0.45)
    }
}
