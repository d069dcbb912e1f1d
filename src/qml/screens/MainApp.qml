// SPDX-License-Identifier: MIT
import QtQuick
import Velmora.App
import Velmora.Style

// The application's window: its title, its theme (Theme, seeded with Velmora's colour, light
// unless the desktop prefers dark), its one screen and the keys that quit it.
Window {
    id: window

    required property FolderProvider provider
    // The desktop's light or dark preference; without one the window stays light.
    property DesktopAppearance appearance: null

    // The size the window asks for, and the least it can be made.
    readonly property size preferredSize: Qt.size(1000, 760)
    readonly property size leastSize: Qt.size(480, 400)
    // The share of the screen's free area the first size may take, leaving room for the
    // window's frame and title bar.
    readonly property real screenShare: 0.9

    // A size no larger than `share` of `available` in either direction: the screen may be
    // small, or scaled so that few logical pixels remain.
    function fitted(wanted, available, share) {
        return Qt.size(Math.min(wanted.width, Math.floor(available.width * share)),
                       Math.min(wanted.height, Math.floor(available.height * share)))
    }

    readonly property size screenFree: Qt.size(Screen.desktopAvailableWidth,
                                               Screen.desktopAvailableHeight)
    readonly property size firstSize: fitted(preferredSize, screenFree, screenShare)
    readonly property size firstLeastSize: fitted(leastSize, screenFree, screenShare)

    title: qsTr("Velmora")
    width: firstSize.width
    height: firstSize.height
    minimumWidth: firstLeastSize.width
    minimumHeight: firstLeastSize.height
    visible: true
    color: Theme.colors.surface

    Binding {
        target: Theme.colors
        property: "dark"
        value: window.appearance !== null && window.appearance.prefersDark
    }

    // The one window: closing it quits, even while a site is being written (the sequence
    // runs to its end first). Literal sequences, which Qt reads as Cmd on macOS: the plain
    // X11 key scheme has no standard Quit key.
    Shortcut {
        objectName: "quitShortcut"
        sequences: ["Ctrl+Q", "Ctrl+W"]
        onActivated: window.close()
    }

    // The keyboard focus enters the screen as the window is first activated, not before: Qt
    // tells assistive technology of a focused field ahead of the window's activation, and a
    // screen reader that hears the field first never says which window it is in. The hand-over
    // happens within the activation, so no keystroke misses the field.
    property bool opened: false
    onActiveChanged: {
        if (active)
            opened = true
    }

    MyHomePage {
        anchors.fill: parent
        focus: window.opened
        provider: window.provider
    }
}
