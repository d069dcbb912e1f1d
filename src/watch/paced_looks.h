// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora {

// Looks at the file system again and again on a thread of its own, one look at a time, with a
// pause between looks that each look chooses. A look may wait on a mount that has stopped
// answering: neither the owner's thread nor its destruction ever waits for one. What a look
// finds reaches the owner's thread through `deliver`, never after the owner has gone.
class PacedLooks {
  public:
    // Hands a call to the receiver's thread.
    using Deliver = std::function<void(std::function<void()>)>;
    // What follows a look: a pause, `whenAsked` to wait for lookSoon, nothing to end the looks.
    using Next = std::optional<std::chrono::milliseconds>;
    using Look = std::function<Next(const Deliver& deliver)>;
    static constexpr std::chrono::milliseconds whenAsked = std::chrono::milliseconds::max();

    // The first look begins at once.
    PacedLooks(QObject* receiver, Look look);
    // Ends the looks; one in progress ends on its own, and delivers nothing.
    ~PacedLooks();
    PacedLooks(const PacedLooks&) = delete;
    PacedLooks& operator=(const PacedLooks&) = delete;

    // The next look begins as soon as the one in progress (or the pause) ends.
    void lookSoon();

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        QObject* receiver = nullptr; // null once abandoned
        bool asked = false;
    };
    static void run(std::shared_ptr<Shared> shared, Look look);

    std::shared_ptr<Shared> shared_;
};

} // namespace velmora
