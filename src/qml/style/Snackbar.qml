import QtQuick

// Material 3 snackbar: short messages at the foot of the screen, one at a time for
// `duration` milliseconds each. Messages that arrive while one shows wait their turn;
// none is dropped.
Item {
    id: bar

    property int duration: 4000
    // The message on screen, and whether one is.
    readonly property alias text: label.text
    readonly property bool showing: open
    readonly property int waiting: pending.length

    property bool open: false
    property var pending: []

    implicitHeight: surface.height
    visible: opacity > 0
    opacity: open ? 1 : 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    function show(message) {
        pending = pending.concat([String(message)])
        if (!open)
            showNext()
    }

    function showNext() {
        if (pending.length === 0) {
            open = false
            return
        }
        label.text = pending[0]
        pending = pending.slice(1)
        open = true
        timer.restart()
    }

    Behavior on opacity {
        NumberAnimation { duration: 150 }
    }

    Timer {
        id: timer
        interval: bar.duration
        onTriggered: bar.showNext()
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
