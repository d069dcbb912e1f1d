// SPDX-License-Identifier: MIT
#include "accessible_controls.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMetaObject>

#include "accessible_item.h"
#include "accessible_text_field.h"

// Works around Qt Quick's QAccessibleQuickItem::state(), which in Qt 6.4.2 (Debian 12) and in
// the later 6.x sources we read builds the state from the item's Accessible attached object and
// never looks at QQuickItem::isEnabled(), so a disabled control is offered as usable. These
// accessible controls can go once that function sets `disabled` from the item; the assertion
// makes a new major version of Qt ask for that check.
static_assert(QT_VERSION < QT_VERSION_CHECK(7, 0, 0),
              "Check whether Qt Quick now reports disabled items to assistive technology; if it "
              "does, remove installAccessibleControls and the workaround in ButtonBase.qml");

namespace velmora {
namespace {

class AccessibleButton : public AccessibleItem, public QAccessibleActionInterface {
  public:
    explicit AccessibleButton(QQuickItem* item) : AccessibleItem(item, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = AccessibleItem::state();
        state.pressed = item() && item()->property("pressed").toBool();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return AccessibleItem::interface_cast(type);
    }

    QStringList actionNames() const override {
        if (!isEnabled())
            return {};
        return {pressAction(), setFocusAction()};
    }

    void doAction(const QString& action) override {
        if (!isEnabled())
            return;
        if (action == pressAction())
            QMetaObject::invokeMethod(item(), "clicked");
        else if (action == setFocusAction())
            item()->forceActiveFocus(Qt::OtherFocusReason);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt asks factories by the class name of the object's most derived C++ class; every button of
// QtQuick.Templates is a QQuickAbstractButton and every text field a QQuickTextField, private
// classes without public headers, so they are matched by name.
QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item)
        return nullptr;
    if (className == QLatin1String("QQuickAbstractButton"))
        return new AccessibleButton(item);
    if (className == QLatin1String("QQuickTextField"))
        return new AccessibleTextField(item);
    return nullptr;
}

} // namespace

void installAccessibleControls() {
    QAccessible::installFactory(controlFactory);
}

} // namespace velmora
