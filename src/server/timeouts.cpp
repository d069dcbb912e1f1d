// SPDX-License-Identifier: MIT
#include "timeouts.h"

#include "connection_table.h"
#include "http_session.h"

#include <algorithm>

namespace velmora {
namespace {

// Zero for `closed`, which has no deadline.
std::chrono::milliseconds phaseLimit(SessionPhase phase, const ServerLimits& limits) {
    switch (phase) {
    case SessionPhase::idle:
        return limits.idleTimeout;
    case SessionPhase::reading:
        return limits.requestTimeout;
    case SessionPhase::writing:
        return limits.writeTimeout;
    case SessionPhase::lingering:
        return lingerTime;
    // Only hasExpired and fixedDeadline keep a closed session from expiring: the zero returned
    // here makes its deadline the present moment.
    case SessionPhase::closed:
        break;
    }
    return std::chrono::milliseconds::zero();
}

} // namespace

std::chrono::milliseconds sweepInterval(const ServerLimits& limits) {
    // With the default limits the newcomer grace is shortest, 1000 ms, so the interval is 250 ms.
    // The lower clamp stops tiny limits from making the sweep spin: 8 ms would give 2 ms and is
    // raised to 5.
    const auto shortest = std::min(
        {limits.idleTimeout, limits.requestTimeout, limits.writeTimeout, limits.newcomerGrace});
    return std::clamp(shortest / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(1000));
}

SessionClock::SessionClock(const ServerLimits& limits, DeadlineSweep& sweep)
    : limits_(limits), sweep_(sweep) {}

void SessionClock::enter(SessionPhase phase) {
    // Must be read before phase_ is overwritten below.
    const bool requestBegins = phase_ == SessionPhase::idle && phase != SessionPhase::idle;
    phase_ = phase;
    deadline_ = std::min(Clock::now() + phaseLimit(phase, limits_), heldTo_);
    if (requestBegins)
        sweep_.requestBegun();
}

void SessionClock::renew() {
    deadline_ = std::min(Clock::now() + phaseLimit(phase_, limits_), heldTo_);
}

void SessionClock::holdTo(Clock::time_point latest) {
    heldTo_ = latest;
    // A hold takes effect at once, but lifting it with max() leaves the deadline as it was until
    // the next enter or renew.
    deadline_ = std::min(deadline_, latest);
}

bool SessionClock::hasExpired(Clock::time_point now) const {
    return phase_ != SessionPhase::closed && now >= deadline_;
}

std::optional<SessionClock::Clock::time_point> SessionClock::fixedDeadline() const {
    // The latest possible time, so a closed session never wins the minimum in nextTime.
    if (phase_ == SessionPhase::closed)
        return Clock::time_point::max();
    if (phase_ == SessionPhase::idle)
        return deadline_;
    return std::nullopt;
}

DeadlineSweep::DeadlineSweep(boost::asio::io_context& io, const ServerLimits& limits,
                             ConnectionTable& connections)
    : limits_(limits), connections_(connections), timer_(io) {}

void DeadlineSweep::ensure() {
    const auto due = nextTime();
    // Reached when the table is empty or holds only closed sessions.
    if (due == Clock::time_point::max())
        return;
    // An armed timer is only ever moved earlier. One that fires too soon does no harm, since its
    // handler works out the next time afresh.
    if (!sweeping_ || due < due_)
        schedule(due);
}

void DeadlineSweep::requestBegun() {
    const auto soon = Clock::now() + sweepInterval(limits_);
    if (!sweeping_ || due_ > soon)
        schedule(soon);
}

void DeadlineSweep::cancel() {
    timer_.cancel();
}

void DeadlineSweep::schedule(Clock::time_point due) {
    sweeping_ = true;
    due_ = due;
    // Setting a new expiry cancels a wait still pending. Its handler then runs with an error and
    // returns early, leaving sweeping_ true for the wait that replaced it.
    timer_.expires_at(due);
    timer_.async_wait([this](boost::system::error_code ec) {
        if (ec) // stopped, or moved earlier by requestBegun
            return;
        // Cleared first, so that ensure below arms the timer again instead of taking this finished
        // wait for a pending one.
        sweeping_ = false;
        closeExpiredSessions();
        ensure();
    });
}

// Soon while any session is at work; otherwise the first fixed deadline, but not sooner.
DeadlineSweep::Clock::time_point DeadlineSweep::nextTime() const {
    const auto soon = Clock::now() + sweepInterval(limits_);
    auto due = Clock::time_point::max();
    for (const auto& [id, session] : connections_.oldestFirst()) {
        const std::optional<Clock::time_point> deadline = session->clock().fixedDeadline();
        if (!deadline)
            return soon;
        due = std::min(due, *deadline);
    }
    // With an interval of 250 ms, a first deadline 40 s away is slept out in full, while one 10 ms
    // away is met after 250 ms.
    return std::max(due, soon);
}

void DeadlineSweep::closeExpiredSessions() {
    const auto now = Clock::now();
    for (HttpSession* session : connections_.snapshot())
        session->closeIfExpired(now);
}

} // namespace velmora
