#include "accessible_controls.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMetaObject>

#include "accessible_item.h"
#include "accessible_text_field.h"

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
