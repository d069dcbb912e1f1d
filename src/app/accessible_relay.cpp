// SPDX-License-Identifier: MIT
#include "accessible_relay.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QMetaProperty>

#include "text_edit.h"

namespace velmora {

void AccessibleRelay::follow(QQuickItem* item, Follows follows) {
    if (!item || item->findChild<AccessibleRelay*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new AccessibleRelay(item, follows);
}

AccessibleRelay::AccessibleRelay(QQuickItem* item, Follows follows)
    : QObject(item), item_(item), text_(item->property("text").toString()) {
    if (follows.testFlag(Availability))
        connect(item, &QQuickItem::enabledChanged, this, &AccessibleRelay::availabilityChanged);
    // The text field is a private class of Qt Quick: its change signal is found through its
    // property.
    if (follows.testFlag(Text))
        followProperty("text", "textChanged()");
}

void AccessibleRelay::followProperty(const char* property, const char* slot) {
    const QMetaObject* type = item_->metaObject();
    const QMetaMethod signal = type->property(type->indexOfProperty(property)).notifySignal();
    const QMetaMethod method = staticMetaObject.method(staticMetaObject.indexOfSlot(slot));
    if (signal.isValid())
        connect(item_, signal, this, method);
}

// Qt's bridge turns a change of `disabled` into AT-SPI's `enabled` and `sensitive`.
void AccessibleRelay::availabilityChanged() {
    QAccessible::State changed;
    changed.disabled = true;
    changed.focusable = true;
    QAccessibleStateChangeEvent event(item_, changed);
    QAccessible::updateAccessibility(&event);
}

// As a line edit tells it: what went, then what came, where the change began; a screen reader
// echoes a typed letter and names the one Backspace took.
void AccessibleRelay::textChanged() {
    const QString text = item_->property("text").toString();
    const TextEdit edit = textEdit(text_, text);
    text_ = text;
    const int position = static_cast<int>(edit.position);
    if (!edit.removed.isEmpty()) {
        QAccessibleTextRemoveEvent removed(item_, position, edit.removed);
        QAccessible::updateAccessibility(&removed);
    }
    if (!edit.inserted.isEmpty()) {
        QAccessibleTextInsertEvent inserted(item_, position, edit.inserted);
        QAccessible::updateAccessibility(&inserted);
    }
}

} // namespace velmora
