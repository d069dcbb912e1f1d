// SPDX-License-Identifier: MIT
#include "accessible_controls.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QMetaObject>
#include <QQuickWindow>

#include "accessible_item.h"
#include "accessible_relay.h"
#include "accessible_text_field.h"
#include "announcer.h"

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
    explicit AccessibleButton(QQuickItem* item) : AccessibleItem(item, QAccessible::Button) {
        AccessibleRelay::follow(item, AccessibleRelay::Availability);
    }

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

// A progress bar with its value, as Qt's own QProgressBar offers it: Qt Quick 6.4 looks for a
// value under names that QtQuick.Templates' ProgressBar does not have (it has `from`, `to`
// and `value`), so a screen reader would find no value at all. Its changes are not sent: the
// bar moves once a frame, and Orca 43, given a change a frame, drops the events behind them
// as a deluge, the run's outcome among them. The home screen says the progress now and then.
class AccessibleProgressBar : public AccessibleItem, public QAccessibleValueInterface {
  public:
    explicit AccessibleProgressBar(QQuickItem* item)
        : AccessibleItem(item, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return AccessibleItem::interface_cast(type);
    }

    QVariant currentValue() const override { return valueOf("value"); }
    // The bar only shows progress: it cannot be set.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return valueOf("to"); }
    QVariant minimumValue() const override { return valueOf("from"); }
    QVariant minimumStepSize() const override { return 1.0; }

  private:
    QVariant valueOf(const char* property) const {
        return item() ? item()->property(property) : QVariant();
    }
};

// The announcer, where the Announcements it made (Qt before 6.8) are found.
class AccessibleAnnouncer : public AccessibleItem {
  public:
    explicit AccessibleAnnouncer(Announcer* announcer)
        : AccessibleItem(announcer, QAccessible::Grouping) {}

    int childCount() const override { return static_cast<int>(announcements().size()); }
    QAccessibleInterface* child(int index) const override {
        return QAccessible::queryAccessibleInterface(announcements().value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return static_cast<int>(announcements().indexOf(child ? child->object() : nullptr));
    }

  private:
    QList<QObject*> announcements() const {
        QList<QObject*> said;
        if (item()) {
            for (auto* announcement :
                 item()->findChildren<Announcement*>(QString(), Qt::FindDirectChildrenOnly))
                said.append(announcement);
        }
        return said;
    }
};

// One text said: a notification named by it (see Announcer).
class AccessibleAnnouncement : public QAccessibleObject {
  public:
    explicit AccessibleAnnouncement(Announcement* announcement) : QAccessibleObject(announcement) {}

    bool isValid() const override { return announcer() && announcer()->window(); }
    QWindow* window() const override { return announcer() ? announcer()->window() : nullptr; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QString text(QAccessible::Text kind) const override {
        const auto* announcement = qobject_cast<Announcement*>(object());
        return kind == QAccessible::Name && announcement ? announcement->text() : QString();
    }
    // Shown and available, as a notification on screen is.
    QAccessible::State state() const override { return {}; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(announcer());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  private:
    Announcer* announcer() const {
        const auto* announcement = qobject_cast<Announcement*>(object());
        return announcement ? announcement->announcer() : nullptr;
    }
};

// Qt asks factories by the class name of the object's most derived C++ class; every button of
// QtQuick.Templates is a QQuickAbstractButton and every text field a QQuickTextField, private
// classes without public headers, so they are matched by name.
QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
    if (auto* announcement = qobject_cast<Announcement*>(object))
        return new AccessibleAnnouncement(announcement);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item)
        return nullptr;
    if (className == QLatin1String("QQuickAbstractButton"))
        return new AccessibleButton(item);
    if (className == QLatin1String("QQuickTextField"))
        return new AccessibleTextField(item);
    if (className == QLatin1String("QQuickProgressBar"))
        return new AccessibleProgressBar(item);
    if (auto* announcer = qobject_cast<Announcer*>(item))
        return new AccessibleAnnouncer(announcer);
    return nullptr;
}

} // namespace

void installAccessibleControls() {
    QAccessible::installFactory(controlFactory);
}

} // namespace velmora
