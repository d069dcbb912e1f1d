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

    // The picker: the documents folder first (when the system names none, the guard has
    // said why and the dialog stays shut), then the dialog, created on first use.
    function openPicker() {
        if (provider.isGenerating)
            return
        const start = provider.rootDirectoryUrl()
        if (String(start) === "")
            return
        dialogLoader.active = true
        dialogLoader.item.currentFolder = start
        dialogLoader.item.open()
    }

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
        onClicked: selector.openPicker()
    }

    // From anywhere in the window, as long as the selector takes input.
    Shortcut {
        id: pickerShortcut
        objectName: "pickerShortcut"
        sequence: "Ctrl+O"
        enabled: selector.enabled
        onActivated: selector.openPicker()
    }

    Loader {
        id: dialogLoader
        objectName: "folderDialogLoader"
        active: false
        source: "FolderPickerDialog.qml"
    }

    // What follows the dialog; tests call these in place of a person using the dialog.
    function folderAccepted(folder) {
        provider.acceptPickedFolder(folder)
    }
    function folderRejected() {
        provider.cancelPickedFolder()
    }

    Connections {
        target: dialogLoader.item
        function onAccepted() {
            selector.folderAccepted(dialogLoader.item.selectedFolder)
        }
        function onRejected() {
            selector.folderRejected()
        }
    }
}
