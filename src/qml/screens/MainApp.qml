import QtQuick
import Velmora.App
import Velmora.Style

// The application's window: its title, its theme (Theme, seeded with Velmora's colour) and
// its one screen.
Window {
    id: window

    required property FolderProvider provider

    title: "Velmora"
    width: 1000
    height: 760
    minimumWidth: 480
    minimumHeight: 400
    visible: true
    color: Theme.colors.surface

    MyHomePage {
        anchors.fill: parent
        focus: true
        provider: window.provider
    }
}
