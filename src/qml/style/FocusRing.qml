// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T

// The Material 3 focus indicator: a 3 px ring in the secondary colour, 2 px outside the
// control, shown only while the keyboard has put focus there.
Rectangle {
    objectName: "focusRing"

    required property T.Control control
    // The corner radius of the shape the ring goes round.
    property real innerRadius: 0

    readonly property real thickness: 3
    readonly property real offset: 2

    anchors.fill: parent
    anchors.margins: -(thickness + offset)
    radius: innerRadius + thickness + offset
    color: "transparent"
    border.width: thickness
    border.color: Theme.colors.secondary
    visible: control.visualFocus
}
