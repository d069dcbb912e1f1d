// SPDX-License-Identifier: MIT
#include "paced_looks.h"

#include <exception>
#include <thread>
#include <utility>

namespace velmora {

struct Mailbox::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    QObject* receiver = nullptr; // null once closed
    bool asked = false;          // for PacedLooks: a look was asked for during the pause
};

Mailbox::Mailbox(QObject* receiver) : shared_(std::make_shared<Shared>()) {
    shared_->receiver = receiver;
}

void Mailbox::close() {
    const std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
    shared_->wake.notify_all();
}

// Posted under the lock that close takes, so the receiver stands while the call is posted.
bool Mailbox::Sender::post(std::function<void()> call) const {
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->receiver)
        return false;
    QMetaObject::invokeMethod(shared_->receiver, std::move(call), Qt::QueuedConnection);
    return true;
}

void runDetached(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

PacedLooks::PacedLooks(QObject* receiver, Look look) : mailbox_(receiver) {
    runDetached([shared = mailbox_.shared_, look = std::move(look)] { run(shared, look); });
}

void PacedLooks::lookSoon() {
    const std::lock_guard lock(mailbox_.shared_->mutex);
    mailbox_.shared_->asked = true;
    mailbox_.shared_->wake.notify_all();
}

void PacedLooks::run(std::shared_ptr<Mailbox::Shared> shared, Look look) {
    const Mailbox::Sender sender(shared);
    const Deliver deliver = [&sender](std::function<void()> call) { sender.post(std::move(call)); };
    for (;;) {
        Next next;
        try {
            next = look(deliver);
        } catch (const std::exception&) {
            next = std::chrono::seconds(1); // a look that failed is tried again, never in a loop
        }
        std::unique_lock lock(shared->mutex);
        const auto endsPause = [&] { return !shared->receiver || shared->asked; };
        if (!next)
            return;
        if (*next == whenAsked)
            shared->wake.wait(lock, endsPause);
        else
            shared->wake.wait_for(lock, *next, endsPause);
        if (!shared->receiver)
            return;
        shared->asked = false;
    }
}

} // namespace velmora
