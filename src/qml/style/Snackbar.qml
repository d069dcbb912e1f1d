// SPDX-License-Identifier: MIT
import QtQuick

// Material 3 snackbar: a short message at the foot of the screen for `duration`
// milliseconds. One shows at a time, and a new one replaces the one on screen at once
// (restarting the time), so the outcome of the latest action is never kept waiting behind
// stale messages, and errors raised keystroke by keystroke do not pile up.
Item {
    id: bar

    property int duration: 4000
    // The message on screen, and whether one is.
    readonly property alias text: label.text
    readonly property bool showing: open
    // How much of the window's foot the bar takes while it shows, margins included.
    readonly property real coveredHeight: open ? surface.height + anchors.bottomMargin : 0

    property bool open: false

    implicitHeight: surface.height
    visible: opacity > 0
    opacity: open ? 1 : 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    function show(message) {
        label.text = String(message)
        open = true
        timer.restart()
    }

    Behavior on opacity {
        NumberAnimation { duration: 150 }
    }

    Timer {
        id: timer
        interval: bar.duration
        onTriggered: bar.open = false
    }

    Rectangle {
        id: surface
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: Math.min(bar.width, Math.max(344, label.implicitWidth + 32), 600)
        height: Math.max(48, label.implicitHeight + 28)
        radius: 4
        color: Theme.colors.inverseSurface

        Text {
            id: label
            objectName: "snackbarText"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 14
            anchors.bottomMargin: 14
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.colors.inverseOnSurface
        }
    }
}
