// SPDX-License-Identifier: MIT
import QtQuick

Window {
    title: "Bare"
    width: 1000
    height: 760
    visible: true
    color: "white"
}
