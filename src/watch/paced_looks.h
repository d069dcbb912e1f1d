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

// Hands calls from other threads to a receiver's thread, never after it has closed: its owner
// closes it before the receiver goes, and Qt drops what is still queued for a receiver that goes.
class Mailbox {
    struct Shared;

  public:
    // What a thread keeps to post through, whatever happens to the mailbox meanwhile.
    class Sender {
      public:
        // False once the mailbox has closed: the call was not posted.
        bool post(std::function<void()> call) const;

      private:
        friend class Mailbox;
        friend class PacedLooks;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    explicit Mailbox(QObject* receiver);
    ~Mailbox() { close(); }
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    void close();
    Sender sender() const { return Sender(shared_); }

  private:
    friend class PacedLooks;
    std::shared_ptr<Shared> shared_;
};

// Runs `work` once on a thread of its own, detached: a call in it that waits on a mount that has
// stopped answering keeps only that thread waiting. It reports back through a Mailbox::Sender.
void runDetached(std::function<void()> work);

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
    ~PacedLooks() = default;
    PacedLooks(const PacedLooks&) = delete;
    PacedLooks& operator=(const PacedLooks&) = delete;

    // The next look begins as soon as the one in progress (or the pause) ends.
    void lookSoon();

  private:
    static void run(std::shared_ptr<Mailbox::Shared> shared, Look look);

    Mailbox mailbox_;
};

} // namespace velmora
