// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T

// Material 3 filled card: a rounded panel that groups what belongs to one thing.
T.Pane {
    id: control

    property color containerColor: Theme.colors.surfaceContainerHighest
    property real cornerRadius: 12

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 16

    background: Rectangle {
        radius: control.cornerRadius
        color: control.containerColor
    }
}
