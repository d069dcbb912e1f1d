// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T

// The Material 3 state layer: the content colour laid over the container, faintly on hover,
// more on keyboard focus and press. It fills its parent; give it the parent's corner radius.
Rectangle {
    id: layer

    required property T.AbstractButton control
    property color layerColor: Theme.colors.onSurface

    anchors.fill: parent
    color: layerColor
    opacity: {
        if (!control.enabled)
            return 0
        if (control.down)
            return Theme.pressOpacity
        if (control.visualFocus)
            return Theme.focusOpacity
        if (control.hovered)
            return Theme.hoverOpacity
        return 0
    }
}
