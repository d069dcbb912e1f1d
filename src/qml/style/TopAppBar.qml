// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T

// Material 3 small top app bar: the screen's title on a 64 px bar.
T.ToolBar {
    id: control

    property string title
    property color containerColor: Theme.colors.surface
    property color titleColor: Theme.colors.onSurface

    implicitWidth: 360
    implicitHeight: 64
    leftPadding: 16
    rightPadding: 16
    Accessible.role: Accessible.TitleBar
    Accessible.name: title

    contentItem: Text {
        text: control.title
        font: Theme.titleLarge
        color: control.titleColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        color: control.containerColor
    }
}
