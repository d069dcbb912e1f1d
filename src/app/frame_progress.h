// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractAnimation>

#include <atomic>
#include <cstddef>

namespace velmora {

// A count written by a worker thread at every step and shown by the window at most once a
// frame. The worker only stores the latest value; while running, this animation is advanced
// with the window's animations, once a frame, and publishes the value when it changed. So
// ten thousand pages cost ten thousand stores, not ten thousand signals and repaints.
class FrameProgress : public QAbstractAnimation {
    Q_OBJECT

  public:
    using QAbstractAnimation::QAbstractAnimation;

    // Any thread.
    void set(std::size_t count) noexcept { latest_.store(count, std::memory_order_relaxed); }
    // The count last published.
    std::size_t shown() const { return shown_; }

    // Starts publishing from zero, once a frame.
    void begin();
    // Publishes the final count and stops.
    void end();

    int duration() const override { return -1; } // runs until ended

  signals:
    void shownChanged();

  protected:
    void updateCurrentTime(int) override { publish(); }

  private:
    void publish();

    std::atomic<std::size_t> latest_ = 0;
    std::size_t shown_ = 0;
};

// `written` of `total` rounded down to a whole one of `steps` equal steps (of at least one),
// and `total` once all are written: for a display each of whose changes costs more than a
// frame's repaint. A progress bar is one while a screen reader listens: every move of it is
// an event, and Orca 43, sent one a frame, falls behind and drops the events after them, the
// run's outcome among them.
int steppedProgress(int written, int total, int steps);

} // namespace velmora
