import QtQuick
import Velmora.App
import Velmora.Style

// The home screen, the whole application: the folder selector, "Generate Site" and, once a
// site was generated, its card. It holds no state; everything comes from the provider.
FocusScope {
    id: page

    required property FolderProvider provider

    readonly property string title: "Velmora"

    // A short transient message at the foot of the window.
    function showMessage(text) {
        messageBar.show(text)
    }

    Connections {
        target: page.provider
        function onMessageRequested(text) {
            page.showMessage(text)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    TopAppBar {
        id: appBar
        objectName: "appBar"
        anchors.left: parent.left
        anchors.right: parent.right
        title: page.title
        containerColor: Theme.colors.inversePrimary
    }

    Flickable {
        id: body
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: box.height
        boundsBehavior: Flickable.StopAtBounds

        // At most 1000 wide, centred, padded 40 on every side.
        Item {
            id: box
            width: Math.min(body.width, 1000)
            x: (body.width - width) / 2
            height: column.implicitHeight + 2 * column.padding

            Column {
                id: column
                readonly property real padding: 40
                x: padding
                y: padding
                width: box.width - 2 * padding

                Text {
                    objectName: "heading"
                    text: "Source Markdown Folder"
                    font: Theme.headlineMedium
                    color: Theme.colors.onSurface
                    width: column.width
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Item { width: 1; height: 30 }

                FolderSelector {
                    objectName: "folderSelector"
                    width: column.width
                    focus: true
                    provider: page.provider
                }

                Item { width: 1; height: 30 }

                FilledButton {
                    objectName: "generateButton"
                    text: "Generate Site"
                    enabled: page.provider.markdownFolder !== ""
                    onClicked: page.provider.generateSite()
                }

                Item { width: 1; height: 100 }

                Loader {
                    objectName: "siteCardLoader"
                    width: column.width
                    active: page.provider.isSiteBuilt
                    sourceComponent: SiteCard {
                        provider: page.provider
                    }
                }
            }
        }
    }

    Snackbar {
        id: messageBar
        objectName: "messageBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
    }
}
