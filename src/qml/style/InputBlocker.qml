// SPDX-License-Identifier: MIT
import QtQuick

// While shown, the controls under it take no input, mouse or keyboard: hold() takes the
// keyboard focus, and letGo() hands it back to the control that had it. The window keeps
// painting and resizing meanwhile.
FocusScope {
    id: blocker

    property Item focusBefore: null

    function hold() {
        focusBefore = blocker.Window.activeFocusItem
        forceActiveFocus()
    }
    function letGo() {
        if (focusBefore && activeFocus)
            focusBefore.forceActiveFocus()
        focusBefore = null
    }

    // Shortcuts are not overridden here: the window's own decide whether they apply.
    Keys.onPressed: (event) => event.accepted = true
    Keys.onReleased: (event) => event.accepted = true

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        cursorShape: Qt.BusyCursor
        onWheel: (wheel) => wheel.accepted = true
    }
}
