import QtQuick
import QtQuick.Dialogs

// The system's folder dialog, in a file of its own so that the dialog module loads the
// first time the picker opens rather than at start.
FolderDialog {
    acceptLabel: "Select Folder"
}
