// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T

// What the Material 3 buttons share: a 40 px pill, a state layer, a focus ring, an optional
// tooltip, and Enter or Return pressing the focused button as Space does.
T.Button {
    id: control

    property color containerColor: "transparent"
    property color contentColor: Theme.colors.primary
    property color outlineColor: "transparent"
    property real outlineWidth: 0
    // Disabled buttons draw their container (when they have one) in faint on-surface.
    property bool hasContainer: false
    // Shown below the button on hover and keyboard focus; none when empty.
    property string toolTip

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 40
    leftPadding: 24
    rightPadding: 24
    topPadding: 0
    bottomPadding: 0
    font: Theme.labelLarge
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // Said outright rather than left to the template: in Qt 6.4 it only adds itself to the
    // accessible tree when accessibility is already on as the button is made. Together with
    // installAccessibleControls (accessible_controls.cpp, which says when both can go) this gives
    // assistive technology a button with its real name, role and enabled state.
    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: (event) => pressFromKeyboard(event)
    Keys.onEnterPressed: (event) => pressFromKeyboard(event)

    function pressFromKeyboard(event) {
        event.accepted = true
        if (enabled)
            clicked()
    }

    // Made the first time it is wanted, so that start-up does not pay for a popup.
    Loader {
        active: control.toolTip !== "" && (control.hovered || control.visualFocus)
        sourceComponent: PlainTooltip {
            objectName: control.objectName + "Tooltip"
            parent: control
            text: control.toolTip
            visible: true
        }
    }

    readonly property color effectiveContentColor: enabled
        ? contentColor : Theme.alpha(Theme.colors.onSurface, Theme.disabledContentOpacity)

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.effectiveContentColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: height / 2
        color: {
            if (control.enabled || !control.hasContainer)
                return control.containerColor
            return Theme.alpha(Theme.colors.onSurface, Theme.disabledContainerOpacity)
        }
        border.width: control.outlineWidth
        border.color: control.enabled
            ? control.outlineColor
            : Theme.alpha(Theme.colors.onSurface, Theme.disabledContainerOpacity)

        StateLayer {
            control: control
            layerColor: control.contentColor
            radius: height / 2
        }
        FocusRing {
            control: control
            innerRadius: control.height / 2
        }
    }
}
