import QtQuick

// Material 3 standard icon button: one Material Icons glyph in a 40 px circle. Its `text`
// is not drawn; it names the button for assistive technology and in its tooltip.
ButtonBase {
    id: control

    // The glyph's code point in the Material Icons font.
    property string glyph

    implicitWidth: 40
    leftPadding: 8
    rightPadding: 8
    contentColor: Theme.colors.onSurfaceVariant
    Accessible.name: text

    contentItem: Text {
        text: control.glyph
        font.family: Theme.iconFontFamily
        font.pixelSize: 24
        color: control.effectiveContentColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    // Made the first time it is wanted, so that start-up does not pay for a popup.
    Loader {
        active: control.text !== "" && (control.hovered || control.visualFocus)
        sourceComponent: PlainTooltip {
            objectName: control.objectName + "Tooltip"
            parent: control
            text: control.text
            visible: true
        }
    }
}
