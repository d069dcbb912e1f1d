// SPDX-License-Identifier: MIT
import QtQuick
import Velmora.App
import Velmora.Style

// The row that names the Markdown folder: typed into the path field, keystroke by
// keystroke, or picked in the system's folder dialog.
FocusScope {
    id: selector

    required property FolderProvider provider

    implicitWidth: 400
    implicitHeight: pathField.implicitHeight

    OutlinedTextField {
        id: pathField
        objectName: "pathField"
        anchors.left: parent.left
        anchors.right: folderButton.left
        anchors.rightMargin: 24
        focus: true
        label: qsTr("Folder Location")
        text: selector.provider.markdownFolder
        onTextEdited: selector.provider.updateFolderData(text)
    }

    IconButton {
        id: folderButton
        objectName: "folderButton"
        anchors.right: parent.right
        anchors.verticalCenter: pathField.verticalCenter
        glyph: "\ue2c8" // folder_open
        text: qsTr("Choose Markdown folder")
        toolTip: qsTr("%1 (%2)").arg(text).arg(pickerShortcut.nativeText)
        Accessible.description: pickerShortcut.nativeText
        onClicked: selector.provider.openPicker(picker)
    }

    // From anywhere in the window, as long as the selector takes input.
    Shortcut {
        id: pickerShortcut
        objectName: "pickerShortcut"
        sequence: "Ctrl+O"
        enabled: selector.enabled
        onActivated: selector.provider.openPicker(picker)
    }

    // The system's folder dialog; the picker makes it the first time it opens, not at start.
    FolderPicker {
        id: picker
        objectName: "folderPicker"
        title: qsTr("Choose Markdown folder")
        acceptLabel: qsTr("Select Folder")
    }
}
