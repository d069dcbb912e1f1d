// SPDX-License-Identifier: MIT
#pragma once

#include "crowd_memory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace velmora {

class HttpSession;

// A session within the cap serves the site; one beyond it reads its request and answers
// "503 Service Unavailable" with Retry-After, so no client is left with an empty reply.
enum class Admission { serve, refuse };

// The sessions of one running server and the counts that decide whether a newcomer is served,
// refused or left waiting in the backlog. Sessions join as they are made, give their place up
// as they close and leave as they are destroyed; the server reads the counts and looks through
// the sessions for one to close. Touched only on the server's own thread.
class ConnectionTable {
  public:
    using Sessions = std::map<std::uint64_t, HttpSession*>;

    // `cap` sessions may serve at once, and `maxRefused` more be refused meanwhile; together they
    // hold no more than `socketCap` sockets, those waiting for their client to go included.
    ConnectionTable(std::size_t cap, std::size_t maxRefused, std::size_t socketCap);
    ConnectionTable(const ConnectionTable&) = delete;
    ConnectionTable& operator=(const ConnectionTable&) = delete;

    // Every serving place is held: a newcomer is served only in the place of one that goes.
    bool isFull() const { return open_ >= cap_; }
    // Another newcomer beyond the cap may still be answered with a 503.
    bool canRefuse() const { return refusing_ < maxRefused_; }
    // Another newcomer's socket fits the budget without closing one first.
    bool hasSocketRoom() const { return sockets_ < socketCap_; }

    // Adds `session`, holding a serving place or one of the refusing places as `admission` says,
    // and returns its number: later sessions get larger ones.
    std::uint64_t join(HttpSession& session, Admission admission);
    // The place `join` took for `admission` is free: the session closes, or it has answered a
    // silent client 408 and only waits for it to go. Called at most once per session.
    void releasePlace(Admission admission);
    // A session's socket is closed or handed over: called once per session.
    void socketReleased() { --sockets_; }
    // Removes the session numbered `id`; the last to leave once stopping began calls the
    // callback given to whenEmptied.
    void leave(std::uint64_t id);

    // From here sessions answer what they have and close; no newcomer is accepted.
    void beginStopping() { stopping_ = true; }
    bool isStopping() const { return stopping_; }
    // Called when the last session leaves after stopping began.
    void whenEmptied(std::function<void()> callback) { onEmptied_ = std::move(callback); }
    // Called when a session leaves and the sessions have fallen to a quarter of their height
    // (CrowdMemory). It runs while the leaving session's buffers are still held: the callback
    // is expected to hand the memory back later, once they are freed.
    void whenCrowdGone(std::function<void()> callback) { onCrowdGone_ = std::move(callback); }

    bool isEmpty() const { return sessions_.empty(); }
    // Every session by the order it joined in, so the oldest are found first.
    const Sessions& oldestFirst() const { return sessions_; }
    // The same, copied: for closing sessions, which then leave the table.
    std::vector<HttpSession*> snapshot() const;

  private:
    std::size_t& placesFor(Admission admission);

    Sessions sessions_;
    std::uint64_t joined_ = 0;
    std::size_t cap_;
    std::size_t maxRefused_;
    // Sessions holding a place within the cap: open, and not yet closing after a 408 (closed ones
    // may wait a moment to be destroyed). Those accepted beyond the cap only to be refused hold
    // one of the `refusing_` places instead, until their socket is closed.
    std::size_t open_ = 0;
    std::size_t refusing_ = 0;
    // Sessions whose socket is open, whatever place they hold or have given up.
    std::size_t sockets_ = 0;
    std::size_t socketCap_;
    bool stopping_ = false;
    std::function<void()> onEmptied_;
    std::function<void()> onCrowdGone_;
    // Told the number of sessions whenever it changes.
    CrowdMemory memory_;
};

} // namespace velmora
