// SPDX-License-Identifier: MIT
#include "accessible_text_field.h"

#include <QMetaObject>
#include <QQuickWindow>
#include <QRectF>

#include "accessible_relay.h"

namespace velmora {

// Describes a text field by reading its QML properties afresh at each query, so no copy of the
// text, cursor or selection is kept here. Requests to move the cursor, select or take the focus go
// back to the item by property or method name, and only while it is enabled. The relay attached on
// construction sends the events for edits and availability.
AccessibleTextField::AccessibleTextField(QQuickItem* item)
    : AccessibleItem(item, QAccessible::EditableText) {
    AccessibleRelay::follow(item, AccessibleRelay::Availability | AccessibleRelay::Text);
}

QString AccessibleTextField::content() const {
    return item() ? item()->property("text").toString() : QString();
}

// isEnabled() is also false once the item is gone, so it must be tested before item() is
// dereferenced.
bool AccessibleTextField::isEditable() const {
    return isEnabled() && !item()->property("readOnly").toBool();
}

QString AccessibleTextField::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value)
        return content();
    return AccessibleItem::text(kind);
}

QAccessible::State AccessibleTextField::state() const {
    QAccessible::State state = AccessibleItem::state();
    // The two flags are always opposite, so a disabled field is reported as read-only too.
    state.editable = isEditable();
    state.readOnly = !isEditable();
    state.selectableText = true;
    return state;
}

// Each interface is a separate base at its own address; returning plain `this` as void* would hand
// the caller the wrong one.
void* AccessibleTextField::interface_cast(QAccessible::InterfaceType type) {
    switch (type) {
    case QAccessible::TextInterface:
        return static_cast<QAccessibleTextInterface*>(this);
    case QAccessible::ActionInterface:
        return static_cast<QAccessibleActionInterface*>(this);
    default:
        return AccessibleItem::interface_cast(type);
    }
}

void AccessibleTextField::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
    // With no selection, or an index other than 0, the caller keeps the empty range 0 to 0.
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = item()->property("selectionStart").toInt();
    *endOffset = item()->property("selectionEnd").toInt();
}

int AccessibleTextField::selectionCount() const {
    if (!item())
        return 0;
    // Equal ends mean nothing is selected: 4 and 4 give 0, 4 and 9 give 1.
    return item()->property("selectionStart") != item()->property("selectionEnd") ? 1 : 0;
}

// The field has a single selection, so adding one replaces it.
void AccessibleTextField::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void AccessibleTextField::removeSelection(int selectionIndex) {
    if (selectionIndex == 0 && isEnabled())
        QMetaObject::invokeMethod(item(), "deselect");
}

// A read-only field can still be selected in; only a disabled one refuses.
void AccessibleTextField::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0 && isEnabled())
        QMetaObject::invokeMethod(item(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

int AccessibleTextField::cursorPosition() const {
    return item() ? item()->property("cursorPosition").toInt() : 0;
}

void AccessibleTextField::setCursorPosition(int position) {
    if (isEnabled())
        item()->setProperty("cursorPosition", position);
}

// The end is exclusive: 2 to 5 of "velmora" takes three characters, "lmo".
QString AccessibleTextField::text(int startOffset, int endOffset) const {
    return content().mid(startOffset, endOffset - startOffset);
}

// Counts UTF-16 units, as the offsets do, so a character outside the basic plane counts as two.
int AccessibleTextField::characterCount() const {
    return static_cast<int>(content().size());
}

QRect AccessibleTextField::characterRect(int offset) const {
    QRectF local;
    if (!item() || !item()->window() ||
        !QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, local),
                                   Q_ARG(int, offset)))
        return {};
    // The rectangle comes in the item's coordinates and goes through the scene to the screen.
    const QRectF scene = item()->mapRectToScene(local);
    return QRect(item()->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

// The field answers positions only to QML's own calls; a point on it is not resolved.
int AccessibleTextField::offsetAtPoint(const QPoint&) const {
    return -1;
}

// One line that scrolls itself to the cursor: nothing to do.
void AccessibleTextField::scrollToSubstring(int, int) {}

// Plain text: one run without attributes.
QString AccessibleTextField::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

QStringList AccessibleTextField::actionNames() const {
    if (!isEnabled())
        return {};
    return {setFocusAction()};
}

// Checks again, because the field may have been disabled since its actions were listed.
void AccessibleTextField::doAction(const QString& action) {
    if (isEnabled() && action == setFocusAction())
        item()->forceActiveFocus(Qt::OtherFocusReason);
}

} // namespace velmora
