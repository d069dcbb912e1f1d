// SPDX-License-Identifier: MIT
pragma Singleton

import QtQuick
// The module's own C++ types (ColorScheme) are seen through an import, not the implicit one.
import Velmora.Style

// The one theme object of the style: colour roles, type scale and the icon font.
// Controls take their colours from `colors` and nowhere else.
QtObject {
    // Velmora's whole colour scheme, generated from one seed colour.
    readonly property ColorScheme colors: ColorScheme {}

    // Material 3 type scale, in logical pixels.
    readonly property font headlineMedium: Qt.font({ pixelSize: 28, weight: Font.Normal })
    readonly property font headlineSmall: Qt.font({ pixelSize: 24, weight: Font.Normal })
    readonly property font titleLarge: Qt.font({ pixelSize: 22, weight: Font.Normal })
    readonly property font labelLarge: Qt.font({ pixelSize: 14, weight: Font.Medium, letterSpacing: 0.1 })
    readonly property font bodyLarge: Qt.font({ pixelSize: 16, weight: Font.Normal, letterSpacing: 0.5 })
    readonly property font bodyMedium: Qt.font({ pixelSize: 14, weight: Font.Normal, letterSpacing: 0.25 })
    readonly property font bodySmall: Qt.font({ pixelSize: 12, weight: Font.Normal, letterSpacing: 0.4 })

    // Material Icons, embedded at build time; glyphs are addressed by code point.
    readonly property FontLoader iconFont: FontLoader {
        source: "qrc:/velmora/fonts/MaterialIcons-Regular.ttf"
    }
    readonly property string iconFontFamily: iconFont.font.family

    // Material 3 state layers: how strongly the content colour shows over the container.
    readonly property real hoverOpacity: 0.08
    readonly property real focusOpacity: 0.10
    readonly property real pressOpacity: 0.10
    // Disabled controls: container and content drawn in on-surface at these strengths.
    readonly property real disabledContainerOpacity: 0.12
    readonly property real disabledContentOpacity: 0.38

    // A role with the given opacity, for state layers and disabled controls.
    function alpha(role, opacity) {
        return Qt.rgba(role.r, role.g, role.b, opacity)
    }
}
