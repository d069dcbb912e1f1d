// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPalette>

namespace velmora {

class DesktopAppearance;

// The system appearance as it reaches Qt on macOS: the application palette, which Qt replaces
// when the person switches between light and dark. A palette whose window is darker than its
// text prefers dark.
class PaletteAppearance : public QObject {
    Q_OBJECT

  public:
    // Takes the current palette at once and follows every later one.
    explicit PaletteAppearance(DesktopAppearance& appearance);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void takePalette();

    DesktopAppearance& appearance_;
};

// Whether a palette draws dark windows with light text.
bool isDarkPalette(const QPalette& palette);

} // namespace velmora
