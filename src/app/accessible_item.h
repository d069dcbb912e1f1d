// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>

namespace velmora {

// What every control Velmora describes to assistive technology shares: a Qt Quick item,
// named and given its role in QML through `Accessible`, placed in the accessible tree as Qt
// Quick places its own items, and stated as it really is (enabled or not, focus, visibility).
class AccessibleItem : public QAccessibleObject {
  public:
    AccessibleItem(QQuickItem* item, QAccessible::Role fallbackRole);

    bool isValid() const override;
    QWindow* window() const override;
    QAccessible::Role role() const override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QRect rect() const override;
    QAccessibleInterface* parent() const override;

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

  protected:
    QQuickItem* item() const { return item_; }
    bool isEnabled() const { return item_ && item_->isEnabled(); }

  private:
    QPointer<QQuickItem> item_;
    QAccessible::Role fallbackRole_;
};

} // namespace velmora
