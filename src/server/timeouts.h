// SPDX-License-Identifier: MIT
#pragma once

#include "server_limits.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <optional>

// How long a connection may spend at each step, and how the server holds it to that.
//
// Every session is in one phase at a time, and each phase but the last has a limit. The deadline
// is a time stored with the session, not a timer: one sweep for the whole server compares the
// deadlines with the clock every so often, which costs far less than arming a timer for every
// read and write. The sweep runs only while there are connections, so an unused server never
// wakes up, and while every connection waits between requests (a browser keeps its last page's
// connection open) it sleeps until the first of their deadlines, so an idle preview wakes once
// rather than every second. A request that begins on such a connection wakes it sooner.
namespace velmora {

class ConnectionTable;
class DeadlineSweep;

enum class SessionPhase {
    // Waiting for a request: a new connection, or one between requests (`idleTimeout`; a
    // newcomer beyond the cap, held only to be refused, no longer than `newcomerGrace`).
    idle,
    // From the first byte of a request to its last (`requestTimeout`).
    reading,
    // Answering; the limit counts from the last byte the client took (`writeTimeout`).
    writing,
    // Closing after an answer, or as the server stops, reading what the client still sends
    // (`lingerTime`).
    lingering,
    // Closed, or handed over to a live channel: no deadline.
    closed,
};

// How long a closing connection waits for the client to finish.
inline constexpr std::chrono::seconds lingerTime{2};

// How often the server compares its connections' deadlines with the clock: a quarter of the
// shortest limit (the newcomer grace among them, which a refused newcomer is held to), so a
// deadline is enforced at most a quarter late.
std::chrono::milliseconds sweepInterval(const ServerLimits& limits);

// One session's phase and the deadline it must leave that phase by.
class SessionClock {
  public:
    using Clock = std::chrono::steady_clock;

    SessionClock(const ServerLimits& limits, DeadlineSweep& sweep);

    SessionPhase phase() const { return phase_; }
    bool isClosed() const { return phase_ == SessionPhase::closed; }

    // Enters `phase` with its whole limit ahead. A request beginning on a connection that waited
    // tells the sweep, which may be sleeping past the request's shorter limit.
    void enter(SessionPhase phase);
    // The client made progress: the current phase's limit starts again.
    void renew();
    // The session must be done with its current work by `latest` whatever phase it enters from
    // here: a newcomer refused for want of a place keeps the grace it had on arrival however it
    // trickles its request. `Clock::time_point::max()` lifts the hold (once it is answered).
    void holdTo(Clock::time_point latest);
    // No deadline from here on.
    void close() { phase_ = SessionPhase::closed; }

    bool hasExpired(Clock::time_point now) const;
    // When the session next needs the sweep: the deadline of one waiting between requests, which
    // stays put until a request begins, or never for one already closed; nothing for one at
    // work, whose deadline moves with every byte.
    std::optional<Clock::time_point> fixedDeadline() const;

  private:
    const ServerLimits& limits_;
    DeadlineSweep& sweep_;
    SessionPhase phase_ = SessionPhase::idle;
    Clock::time_point deadline_;
    Clock::time_point heldTo_ = Clock::time_point::max();
};

// The one timer of a running server: it closes the sessions whose deadline has passed.
class DeadlineSweep {
  public:
    using Clock = SessionClock::Clock;

    DeadlineSweep(boost::asio::io_context& io, const ServerLimits& limits,
                  ConnectionTable& connections);

    // A session joined, waiting for its first request: the sweep must come by its deadline.
    // With no session left but closed ones none is armed: a timer set for the end of time would
    // keep the server's thread from ever finishing.
    void ensure();
    // A request began on a connection the sweep may be sleeping past.
    void requestBegun();
    void cancel();

  private:
    void schedule(Clock::time_point due);
    Clock::time_point nextTime() const;
    void closeExpiredSessions();

    const ServerLimits& limits_;
    ConnectionTable& connections_;
    boost::asio::steady_timer timer_;
    bool sweeping_ = false;
    Clock::time_point due_;
};

} // namespace velmora
