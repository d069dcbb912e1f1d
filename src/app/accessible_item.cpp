// SPDX-License-Identifier: MIT
#include "accessible_item.h"

#include <QQuickWindow>

namespace velmora {
namespace {

// The QML `Accessible` attached object of an item, when QML gave it one: it holds the role
// and name the item was declared with, and marks the item as part of the accessible tree.
// Found by its class name because the class (QQuickAccessibleAttached) is private to Qt Quick
// and has no public header; a rename in Qt makes the controls fall back to their default role
// and text, which the accessibility test notices.
QObject* accessibleAttached(const QQuickItem* item) {
    for (QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

} // namespace

AccessibleItem::AccessibleItem(QQuickItem* item, QAccessible::Role fallbackRole)
    : QAccessibleObject(item), item_(item), fallbackRole_(fallbackRole) {}

bool AccessibleItem::isValid() const {
    return item_ && item_->window();
}

QWindow* AccessibleItem::window() const {
    return item_ ? item_->window() : nullptr;
}

QAccessible::Role AccessibleItem::role() const {
    const QObject* attached = item_ ? accessibleAttached(item_) : nullptr;
    const int role = attached ? attached->property("role").toInt() : QAccessible::NoRole;
    return role == QAccessible::NoRole ? fallbackRole_ : QAccessible::Role(role);
}

QString AccessibleItem::text(QAccessible::Text kind) const {
    if (!item_)
        return {};
    const QObject* attached = accessibleAttached(item_);
    if (kind == QAccessible::Name) {
        const QString name = attached ? attached->property("name").toString() : QString();
        return name.isEmpty() ? item_->property("text").toString() : name;
    }
    if (kind == QAccessible::Description && attached)
        return attached->property("description").toString();
    return {};
}

QAccessible::State AccessibleItem::state() const {
    QAccessible::State state;
    if (!item_)
        return state;
    state.focusable = item_->activeFocusOnTab() && item_->isEnabled();
    state.focused = item_->hasActiveFocus();
    state.disabled = !item_->isEnabled();
    state.invisible = !item_->isVisible() || !item_->window() || !item_->window()->isVisible();
    return state;
}

QRect AccessibleItem::rect() const {
    if (!item_ || !item_->window())
        return {};
    const QRectF scene = item_->mapRectToScene(item_->boundingRect());
    return QRect(item_->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

// Like Qt Quick's own items: the nearest ancestor in the accessible tree, or the window.
QAccessibleInterface* AccessibleItem::parent() const {
    if (!item_ || !item_->window())
        return nullptr;
    const QQuickItem* content = item_->window()->contentItem();
    for (QQuickItem* up = item_->parentItem(); up; up = up->parentItem()) {
        if (up == content)
            break;
        if (accessibleAttached(up))
            return QAccessible::queryAccessibleInterface(up);
    }
    return QAccessible::queryAccessibleInterface(item_->window());
}

} // namespace velmora
