// SPDX-License-Identifier: MIT
import QtQuick

// Velmora's start-up texts in their sizes and weights, and its folder icon from the system's
// Material Icons, with nothing else.
Window {
    title: "Text"
    width: 1000
    height: 760
    visible: true
    color: "white"

    Column {
        Text { text: "Velmora"; font.pixelSize: 22 }
        Text { text: "Source Markdown Folder"; font.pixelSize: 28 }
        Text { text: "Folder Location"; font.pixelSize: 16 }
        Text { text: "Generate Site"; font.pixelSize: 14; font.weight: Font.Medium }
        Text { text: "\ue2c8"; font.family: "Material Icons"; font.pixelSize: 24 }
    }
}
