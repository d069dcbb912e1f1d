// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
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

    // Whether the desktop answered the first question, with a preference or with an error
    // (no portal, say); set by the source.
    bool hasAnswered() const { return answered_; }
    void markAnswered();

  signals:
    void preferenceChanged();
    void answered();

  private:
    Preference preference_ = NoPreference;
    bool answered_ = false;
};

// How long start-up waits for the desktop's first answer before showing the window light.
inline constexpr std::chrono::milliseconds firstAnswerBound{100};

// Starts following the desktop's appearance with the platform's source, owned by
// `appearance`, and returns at once: the question is on its way while the window is made.
void followDesktopAppearance(DesktopAppearance& appearance);

// Runs the event loop, user input aside, until the desktop answered or `deadline` passed;
// returns whether it answered. An answer that comes later still switches the appearance.
bool waitForAnswer(DesktopAppearance& appearance, QDeadlineTimer deadline);

// The portal's integer value as a preference; values it may add later count as none.
DesktopAppearance::Preference preferenceFromValue(unsigned int value);

} // namespace velmora
