import QtQuick
import Velmora.App
import Velmora.Style

// The generated site: its name and the button that starts and stops its preview.
Card {
    id: card

    required property FolderProvider provider

    containerColor: Theme.colors.primaryContainer
    cornerRadius: 32
    padding: 36

    Column {
        width: card.availableWidth

        Text {
            objectName: "siteName"
            width: parent.width
            text: card.provider.siteName
            font: Theme.headlineSmall
            color: Theme.colors.onPrimaryContainer
            wrapMode: Text.Wrap
        }

        Item { width: 1; height: 30 }

        OutlinedButton {
            objectName: "serverButton"
            anchors.right: parent.right
            text: card.provider.isServerRunning ? "Stop Server" : "Preview"
            onClicked: card.provider.toggleServer()
        }
    }
}
