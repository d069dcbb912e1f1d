// SPDX-License-Identifier: MIT
import QtQuick

// Material 3 outlined button: a secondary action, a 1 px outline around the label.
ButtonBase {
    containerColor: "transparent"
    contentColor: Theme.colors.primary
    outlineColor: Theme.colors.outline
    outlineWidth: 1
}
