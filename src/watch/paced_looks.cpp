// SPDX-License-Identifier: MIT
#include "paced_looks.h"

#include <exception>
#include <thread>
#include <utility>

namespace velmora {

PacedLooks::PacedLooks(QObject* receiver, Look look) : shared_(std::make_shared<Shared>()) {
    shared_->receiver = receiver;
    // Detached: the thread holds what it needs, and a look stuck on a hung mount keeps only
    // itself waiting.
    std::thread(run, shared_, std::move(look)).detach();
}

PacedLooks::~PacedLooks() {
    const std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
    shared_->wake.notify_all();
}

void PacedLooks::lookSoon() {
    const std::lock_guard lock(shared_->mutex);
    shared_->asked = true;
    shared_->wake.notify_all();
}

// A delivery is posted under the lock the destructor takes, so the receiver stands while it is
// posted; Qt drops what is still queued for a receiver that goes.
void PacedLooks::run(std::shared_ptr<Shared> shared, Look look) {
    const Deliver deliver = [&shared](std::function<void()> call) {
        const std::lock_guard lock(shared->mutex);
        if (shared->receiver)
            QMetaObject::invokeMethod(shared->receiver, std::move(call), Qt::QueuedConnection);
    };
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
