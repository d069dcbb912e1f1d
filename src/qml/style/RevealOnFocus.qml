// SPDX-License-Identifier: MIT
import QtQuick

// Keeps the control with keyboard focus in view: when the focus moves to a control inside
// `content` that lies out of view, or under the `coveredHeight` at the flickable's foot (a
// message bar, say), the flickable scrolls until the control shows whole, `margin` clear
// around it.
Item {
    id: reveal

    required property Flickable flickable
    required property Item content
    property real margin: 16
    property real coveredHeight: 0

    onCoveredHeightChanged: reveal.revealFocusedControl()

    Connections {
        target: reveal.Window.window
        function onActiveFocusItemChanged() {
            reveal.revealFocusedControl()
        }
    }

    function isInside(item, ancestor) {
        for (let at = item; at; at = at.parent) {
            if (at === ancestor)
                return true
        }
        return false
    }

    function revealFocusedControl() {
        const item = reveal.Window.activeFocusItem
        if (!item || !isInside(item, content))
            return
        const top = item.mapToItem(content, 0, 0).y - margin
        const bottom = item.mapToItem(content, 0, item.height).y + margin
        const visibleHeight = flickable.height - coveredHeight
        let y = flickable.contentY
        if (bottom > y + visibleHeight)
            y = bottom - visibleHeight
        if (top < y)
            y = top
        flickable.contentY = Math.max(0, Math.min(y, flickable.contentHeight - flickable.height))
    }
}
