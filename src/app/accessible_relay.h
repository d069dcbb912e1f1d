// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>

namespace velmora {

// Tells assistive technology of the changes of a Qt Quick control that Qt Quick 6.4 leaves
// untold, as Qt's own widgets tell them: the control becoming unavailable or available again
// (AT-SPI's state-changed:sensitive) and a text field's text inserted and removed. Without
// these a screen reader keeps what it read first: a button it still offers while a site is
// being written, a field whose typed letters it cannot echo.
class AccessibleRelay : public QObject {
    Q_OBJECT

  public:
    enum Follow { Availability = 0x1, Text = 0x2 };
    Q_DECLARE_FLAGS(Follows, Follow)

    // Follows `item` from now on, once however often it is asked: the relay is the item's
    // child and goes with it.
    static void follow(QQuickItem* item, Follows follows);

  private slots:
    void availabilityChanged();
    void textChanged();

  private:
    AccessibleRelay(QQuickItem* item, Follows follows);
    void followProperty(const char* property, const char* slot);

    QQuickItem* item_;
    QString text_; // as assistive technology last heard it
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AccessibleRelay::Follows)

} // namespace velmora
