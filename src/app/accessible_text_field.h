// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>

#include "accessible_item.h"

namespace velmora {

// A Qt Quick text field (QtQuick.Templates' TextField) for assistive technology: its text,
// cursor and selection, read and moved through the field's own QML interface while it is
// enabled. Like Qt Quick's own description it offers no editing interface: typing reaches
// the field as keys, which is what tells the window of each edit.
class AccessibleTextField : public AccessibleItem,
                            public QAccessibleTextInterface,
                            public QAccessibleActionInterface {
  public:
    explicit AccessibleTextField(QQuickItem* item);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Text.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // Actions: taking the focus, while enabled.
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QString content() const;
    bool isEditable() const;
};

} // namespace velmora
