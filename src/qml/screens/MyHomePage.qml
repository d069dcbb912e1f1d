// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Velmora.App
import Velmora.Style

// The home screen, the whole application: the folder selector, "Generate Site" and, once a
// site was generated, its card. It holds no state of the notes; everything comes from the
// provider.
FocusScope {
    id: page

    required property FolderProvider provider

    readonly property string title: qsTr("Velmora")
    // Progress shows only for a sequence that lasts; a short one ends before it would flash.
    property bool progressShown: false
    // While a site is being written every control is disabled, so assistive technology too
    // sees them as unavailable and none of their actions runs. Set after the input blocker
    // took the focus and cleared before it hands it back, so the focused control keeps it.
    property bool controlsLocked: false

    // A short transient message at the foot of the window, which a screen reader says as it
    // shows: an `urgent` one (a failure) at once, any other after what it is saying.
    function showMessage(text, urgent) {
        messageBar.show(text)
        announcer.announce(text, urgent ? Announcer.Assertive : Announcer.Polite)
    }

    Connections {
        target: page.provider
        function onMessageRequested(text, urgent) {
            page.showMessage(text, urgent)
        }
        function onGeneratingChanged() {
            page.progressShown = false
            if (page.provider.isGenerating) {
                inputBlocker.hold()
                page.controlsLocked = true
                announcer.announce(qsTr("Generating the site"), Announcer.Polite)
            } else {
                page.controlsLocked = false
                inputBlocker.letGo()
            }
        }
    }

    // The card's button is renamed as the preview starts and stops; a screen reader is told
    // the new state in words, as Orca 43 cannot read the rename of the focused button.
    readonly property bool previewRunning: provider.isServerRunning
    onPreviewRunningChanged: announcer.announce(previewRunning ? qsTr("Preview started")
                                                               : qsTr("Preview stopped"),
                                                Announcer.Polite)

    // Outcomes, failures and changes of state, for a screen reader (see Announcer).
    Announcer {
        id: announcer
        objectName: "announcer"
    }

    Timer {
        id: progressDelay
        interval: 300
        running: page.provider.isGenerating
        onTriggered: page.progressShown = true
    }

    // A long run is told how far it got now and then, not at every page.
    Timer {
        objectName: "progressAnnouncement"
        interval: 5000
        repeat: true
        running: page.progressShown
        onTriggered: announcer.announce(progressLabel.text, Announcer.Polite)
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
        objectName: "body"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        // Room below the content for the message bar, so the last control can be scrolled
        // above it.
        contentHeight: box.height + messageBar.coveredHeight
        boundsBehavior: Flickable.StopAtBounds

        T.ScrollBar.vertical: ScrollBar {
            objectName: "bodyScrollBar"
        }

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
                    text: qsTr("Source Markdown Folder")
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
                    enabled: !page.controlsLocked
                    provider: page.provider
                }

                Item { width: 1; height: 30 }

                Item {
                    width: column.width
                    height: generateButton.height

                    FilledButton {
                        id: generateButton
                        objectName: "generateButton"
                        text: qsTr("Generate Site")
                        toolTip: qsTr("%1 (%2)").arg(text).arg(generateShortcut.nativeText)
                        Accessible.description: generateShortcut.nativeText
                        enabled: page.provider.markdownFolder !== "" && !page.controlsLocked
                        onClicked: page.provider.generateSite()
                    }

                    // Return on the main block and Enter on the keypad; two shortcuts, as only
                    // a single `sequence` gives the tooltip its text.
                    Shortcut {
                        id: generateShortcut
                        sequence: "Ctrl+Return"
                        enabled: generateButton.enabled
                        onActivated: generateButton.clicked()
                    }
                    Shortcut {
                        sequence: "Ctrl+Enter"
                        enabled: generateButton.enabled
                        onActivated: generateButton.clicked()
                    }

                    // Pages written of all, while a long sequence runs.
                    Column {
                        objectName: "generateProgress"
                        anchors.left: generateButton.right
                        anchors.leftMargin: 24
                        anchors.right: parent.right
                        anchors.verticalCenter: generateButton.verticalCenter
                        spacing: 6
                        visible: page.progressShown

                        LinearProgressIndicator {
                            objectName: "progressIndicator"
                            width: Math.min(parent.width, 320)
                            from: 0
                            to: Math.max(1, page.provider.pagesTotal)
                            // In twentieths, as each move is told to a screen reader; the
                            // label counts every page.
                            value: page.provider.pagesWrittenStepped
                            // Named once; the pages written are its value.
                            Accessible.name: qsTr("Writing pages")
                        }
                        Text {
                            id: progressLabel
                            objectName: "progressLabel"
                            text: qsTr("Writing pages: %1 of %2").arg(page.provider.pagesWritten)
                                  .arg(page.provider.pagesTotal)
                            font: Theme.bodySmall
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }

                Item { width: 1; height: 100 }

                Loader {
                    objectName: "siteCardLoader"
                    width: column.width
                    enabled: !page.controlsLocked
                    active: page.provider.isSiteBuilt
                    sourceComponent: SiteCard {
                        provider: page.provider
                    }
                }
            }
        }
    }

    // While the sequence runs, the controls take no input, mouse or keyboard. The window's
    // shortcuts are disabled meanwhile, except the quitting ones, which still work.
    InputBlocker {
        id: inputBlocker
        objectName: "inputBlocker"
        anchors.fill: parent
        visible: page.provider.isGenerating
    }

    // Keyboard focus that moves to a control out of view, or under the message bar, scrolls
    // the body until the control shows whole.
    RevealOnFocus {
        flickable: body
        content: box
        coveredHeight: messageBar.coveredHeight
    }

    // A folder dropped anywhere on the window is chosen as the picker would choose it.
    FolderDropTarget {
        objectName: "folderDropTarget"
        anchors.fill: parent
        enabled: !page.controlsLocked
        provider: page.provider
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
