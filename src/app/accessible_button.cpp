#include "accessible_button.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

// Works around Qt Quick's QAccessibleQuickItem::state(), which in Qt 6.4.2 (Debian 12) and in
// the later 6.x sources we read builds the state from the item's Accessible attached object and
// never looks at QQuickItem::isEnabled(), so a disabled button is offered as pressable. This file
// can go once that function sets `disabled` from the item; the assertion makes a new major
// version of Qt ask for that check.
static_assert(QT_VERSION < QT_VERSION_CHECK(7, 0, 0),
              "Check whether Qt Quick now reports disabled items to assistive technology; if it "
              "does, remove installAccessibleButtons and the workaround in ButtonBase.qml");

namespace velmora {
namespace {

// The QML `Accessible` attached object of an item, when QML gave it one: it holds the role
// and name the item was declared with, and marks the item as part of the accessible tree.
// Found by its class name because the class (QQuickAccessibleAttached) is private to Qt Quick
// and has no public header; a rename in Qt makes the buttons fall back to the Button role
// and their text, which the accessibility test notices.
QObject* accessibleAttached(const QQuickItem* item) {
    for (QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

class AccessibleButton : public QAccessibleObject, public QAccessibleActionInterface {
  public:
    explicit AccessibleButton(QQuickItem* item) : QAccessibleObject(item), item_(item) {}

    bool isValid() const override { return item_ && item_->window(); }
    QWindow* window() const override { return item_ ? item_->window() : nullptr; }

    QAccessible::Role role() const override {
        const QObject* attached = item_ ? accessibleAttached(item_) : nullptr;
        const int role = attached ? attached->property("role").toInt() : QAccessible::NoRole;
        return role == QAccessible::NoRole ? QAccessible::Button : QAccessible::Role(role);
    }

    QString text(QAccessible::Text kind) const override {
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

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!item_)
            return state;
        state.focusable = item_->activeFocusOnTab() && item_->isEnabled();
        state.focused = item_->hasActiveFocus();
        state.disabled = !item_->isEnabled();
        state.pressed = item_->property("pressed").toBool();
        state.invisible = !item_->isVisible() || !item_->window() || !item_->window()->isVisible();
        return state;
    }

    QRect rect() const override {
        if (!item_ || !item_->window())
            return {};
        const QRectF scene = item_->mapRectToScene(item_->boundingRect());
        return QRect(item_->window()->mapToGlobal(scene.topLeft().toPoint()),
                     scene.size().toSize());
    }

    // Like Qt Quick's own items: the nearest ancestor in the accessible tree, or the window.
    QAccessibleInterface* parent() const override {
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

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QStringList actionNames() const override {
        if (!item_ || !item_->isEnabled())
            return {};
        return {pressAction(), setFocusAction()};
    }

    void doAction(const QString& action) override {
        if (!item_ || !item_->isEnabled())
            return;
        if (action == pressAction())
            QMetaObject::invokeMethod(item_, "clicked");
        else if (action == setFocusAction())
            item_->forceActiveFocus(Qt::OtherFocusReason);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<QQuickItem> item_;
};

// Qt asks factories by the class name of the object's most derived C++ class; every button of
// QtQuick.Templates is a QQuickAbstractButton, itself a private class without a public header.
QAccessibleInterface* buttonFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QQuickAbstractButton"))
        return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    return item ? new AccessibleButton(item) : nullptr;
}

} // namespace

void installAccessibleButtons() {
    QAccessible::installFactory(buttonFactory);
}

} // namespace velmora
