// SPDX-License-Identifier: MIT
import QtQuick
import Velmora.App
import Velmora.Style

// The generated site: its name and the button that starts and stops its preview. For a
// screen reader the card is a panel named by the site, with the name as its heading, so the
// button is heard with the site it previews.
Card {
    id: card

    required property FolderProvider provider

    containerColor: Theme.colors.primaryContainer
    cornerRadius: 32
    padding: 36
    Accessible.name: provider.siteName

    Column {
        width: card.availableWidth

        Text {
            objectName: "siteName"
            width: parent.width
            text: card.provider.siteName
            font: Theme.headlineSmall
            color: Theme.colors.onPrimaryContainer
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Item { width: 1; height: 30 }

        OutlinedButton {
            objectName: "serverButton"
            anchors.right: parent.right
            text: card.provider.isServerRunning ? qsTr("Stop Server") : qsTr("Preview")
            onClicked: card.provider.toggleServer()
        }
    }
}
