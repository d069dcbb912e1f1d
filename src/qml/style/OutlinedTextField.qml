// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T

// Material 3 outlined text field, 56 px high, whose label sits inside the field while it is
// empty and unfocused and floats onto the outline otherwise.
T.TextField {
    id: control

    property string label
    // The colour behind the field, which the floating label cuts out of the outline with.
    property color cutoutColor: Theme.colors.surface

    readonly property bool labelFloats: activeFocus || text.length > 0

    implicitWidth: 280
    implicitHeight: 56
    leftPadding: 16
    rightPadding: 16
    topPadding: 16
    bottomPadding: 16
    verticalAlignment: TextInput.AlignVCenter
    font: Theme.bodyLarge
    color: enabled ? Theme.colors.onSurface
                   : Theme.alpha(Theme.colors.onSurface, Theme.disabledContentOpacity)
    selectionColor: Theme.colors.primary
    selectedTextColor: Theme.colors.onPrimary
    selectByMouse: true
    hoverEnabled: true
    Accessible.name: label

    background: Rectangle {
        implicitWidth: 280
        implicitHeight: 56
        radius: 4
        color: "transparent"
        border.width: control.activeFocus ? 2 : 1
        border.color: {
            if (!control.enabled)
                return Theme.alpha(Theme.colors.onSurface, Theme.disabledContainerOpacity)
            if (control.activeFocus)
                return Theme.colors.primary
            return control.hovered ? Theme.colors.onSurface : Theme.colors.outline
        }
    }

    Rectangle {
        id: labelCutout
        x: floatingLabel.x
        y: floatingLabel.y
        width: floatingLabel.width
        height: floatingLabel.height
        color: control.cutoutColor
        visible: control.labelFloats
    }

    Text {
        id: floatingLabel
        objectName: "floatingLabel"
        text: control.label
        x: 12
        leftPadding: 4
        rightPadding: 4
        y: control.labelFloats ? -height / 2 : (control.height - height) / 2
        font.family: control.font.family
        font.pixelSize: control.labelFloats ? Theme.bodySmall.pixelSize : Theme.bodyLarge.pixelSize
        font.letterSpacing: control.labelFloats ? Theme.bodySmall.letterSpacing
                                                : Theme.bodyLarge.letterSpacing
        color: control.activeFocus ? Theme.colors.primary : Theme.colors.onSurfaceVariant

        Behavior on y {
            NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
        }
    }
}
