#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace velmora {

// What the desktop says about light and dark: the one small interface the window's colours
// follow, whichever platform service feeds it (the desktop portal on Linux, Qt's palette on
// macOS). Light is Velmora's own appearance; only a desktop that says it prefers dark gets the
// dark scheme.
class DesktopAppearance : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Preference preference READ preference WRITE setPreference NOTIFY preferenceChanged)
    Q_PROPERTY(bool prefersDark READ prefersDark NOTIFY preferenceChanged)

  public:
    // The desktop portal's values of `color-scheme`, which the other sources map to.
    enum Preference { NoPreference = 0, PreferDark = 1, PreferLight = 2 };
    Q_ENUM(Preference)

    explicit DesktopAppearance(QObject* parent = nullptr);

    Preference preference() const { return preference_; }
    // Set by the source that follows the desktop; any value it does not know means none.
    void setPreference(Preference preference);
    bool prefersDark() const { return preference_ == PreferDark; }

  signals:
    void preferenceChanged();

  private:
    Preference preference_ = NoPreference;
};

// How long start-up waits for the desktop's first answer before showing the window light.
inline constexpr std::chrono::milliseconds firstAnswerBound{100};

// Starts following the desktop's appearance with the platform's source, owned by
// `appearance`. Returns once the first answer is in, or after `firstAnswerBound`; an answer
// that comes later still switches the appearance.
void followDesktopAppearance(DesktopAppearance& appearance);

// The portal's integer value as a preference; values it may add later count as none.
DesktopAppearance::Preference preferenceFromValue(unsigned int value);

} // namespace velmora
