// SPDX-License-Identifier: MIT
#include "connection_table.h"

namespace velmora {

// Keeps the sessions by number next to separate counts of places and sockets. join raises all of
// them, while leave only erases the session, so releasePlace and socketReleased must have lowered
// the counts themselves.
ConnectionTable::ConnectionTable(std::size_t cap, std::size_t maxRefused, std::size_t socketCap)
    : cap_(cap), maxRefused_(maxRefused), socketCap_(socketCap) {}

std::uint64_t ConnectionTable::join(HttpSession& session, Admission admission) {
    // Numbers start at 1 and are not reused, so the map's key order is the joining order.
    const std::uint64_t id = ++joined_;
    sessions_.emplace(id, &session);
    memory_.countChanged(sessions_.size());
    ++placesFor(admission);
    ++sockets_;
    return id;
}

void ConnectionTable::releasePlace(Admission admission) {
    --placesFor(admission);
}

void ConnectionTable::leave(std::uint64_t id) {
    sessions_.erase(id);
    // Counted after the erase, so the leaving session is no longer included.
    if (memory_.countChanged(sessions_.size()) && onCrowdGone_)
        onCrowdGone_();
    if (stopping_ && sessions_.empty() && onEmptied_)
        onEmptied_();
}

std::vector<HttpSession*> ConnectionTable::snapshot() const {
    std::vector<HttpSession*> sessions;
    sessions.reserve(sessions_.size());
    for (const auto& [id, session] : sessions_)
        sessions.push_back(session);
    return sessions;
}

std::size_t& ConnectionTable::placesFor(Admission admission) {
    return admission == Admission::refuse ? refusing_ : open_;
}

} // namespace velmora
