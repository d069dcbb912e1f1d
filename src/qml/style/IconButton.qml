// SPDX-License-Identifier: MIT
import QtQuick

// Material 3 standard icon button: one Material Icons glyph in a 40 px circle. Its `text`
// is not drawn; it names the button for assistive technology and, unless told otherwise, in
// its tooltip.
ButtonBase {
    id: control

    // The glyph's code point in the Material Icons font.
    property string glyph

    implicitWidth: 40
    leftPadding: 8
    rightPadding: 8
    contentColor: Theme.colors.onSurfaceVariant
    toolTip: text
    Accessible.name: text

    contentItem: Text {
        text: control.glyph
        font.family: Theme.iconFontFamily
        font.pixelSize: 24
        color: control.effectiveContentColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
