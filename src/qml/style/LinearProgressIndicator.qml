// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T

// Material 3 determinate linear progress indicator: a 4 px track in secondary-container, the
// done part drawn over it in primary from the start, and a stop mark in primary at the end.
T.ProgressBar {
    id: control

    implicitWidth: 240
    implicitHeight: 4

    background: Rectangle {
        implicitWidth: 240
        implicitHeight: 4
        radius: height / 2
        color: Theme.colors.secondaryContainer

        Rectangle {
            // The stop mark: where the bar ends.
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 4
            height: 4
            radius: 2
            color: Theme.colors.primary
        }
    }

    contentItem: Item {
        implicitWidth: 240
        implicitHeight: 4

        Rectangle {
            objectName: "progressDone"
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: Theme.colors.primary
        }
    }
}
