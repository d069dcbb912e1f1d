// SPDX-License-Identifier: MIT
#include "appearance_palette.h"

#include <QEvent>
#include <QGuiApplication>

#include "desktop_appearance.h"

namespace velmora {

// Keeps the preference in step with the application palette, read once here and again at each
// palette change. The application object must already exist, since the filter is installed on it.
PaletteAppearance::PaletteAppearance(DesktopAppearance& appearance)
    : QObject(&appearance), appearance_(appearance) {
    takePalette();
    appearance_.markAnswered();
    QGuiApplication::instance()->installEventFilter(this);
}

bool PaletteAppearance::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application sees other objects' events too.
    if (watched == QGuiApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        takePalette();
    return QObject::eventFilter(watched, event);
}

void PaletteAppearance::takePalette() {
    appearance_.setPreference(isDarkPalette(QGuiApplication::palette())
                                  ? DesktopAppearance::PreferDark
                                  : DesktopAppearance::PreferLight);
}

// Equal lightness counts as light; window 40 with text 220 is dark.
bool isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

} // namespace velmora
