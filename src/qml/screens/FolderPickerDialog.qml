import QtQuick
import Velmora.App

// The picker's folder dialog, in a file of its own so that it is made the first time the
// picker opens rather than at start.
FolderPicker {
    title: qsTr("Choose Markdown folder")
    acceptLabel: qsTr("Select Folder")
}
