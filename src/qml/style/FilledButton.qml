// SPDX-License-Identifier: MIT
import QtQuick

// Material 3 filled button: the strongest call to action on a screen.
ButtonBase {
    containerColor: Theme.colors.primary
    contentColor: Theme.colors.onPrimary
    hasContainer: true
}
