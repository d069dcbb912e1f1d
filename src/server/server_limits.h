// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velmora {

// What one client may cost the server. A stalled or hostile client loses its connection instead
// of holding memory or a socket forever; the defaults leave real browsers well clear.
struct ServerLimits {
    // A keep-alive connection with no request started is closed after this long; one that never
    // sent a request is answered "408 Request Timeout" first.
    std::chrono::milliseconds idleTimeout{60'000};
    // From the first byte of a request to its last (headers and body).
    std::chrono::milliseconds requestTimeout{30'000};
    // A response's client accepting no bytes at all; a download that keeps moving never ends
    // by this, however long it takes.
    std::chrono::milliseconds writeTimeout{30'000};
    // How long stopServer lets requests in flight finish before closing their connections.
    std::chrono::milliseconds stopGrace{3'000};
    // Request line and header fields together; larger requests get 431.
    std::uint32_t headerLimit = 32 * 1024;
    // Request bodies are read and dropped, never kept; larger ones get 413.
    std::uint64_t bodyLimit = 1024 * 1024;
    // Open connections at most (and never more than half the process's descriptors, since each
    // may also hold a file). At the cap a newcomer takes the place of a connection that loses
    // nothing by closing: first one answered and now idle, then one closing after its answer or
    // silent for longer than `newcomerGrace`, oldest first; a silent one is answered "408 Request
    // Timeout" and closed after it. With none, the newcomer is answered "503 Service Unavailable"
    // with Retry-After once its request is read, up to `maxRefused` at a time (one that sends
    // nothing within `newcomerGrace` gets the 408 instead); further clients wait in the listen
    // backlog. No client gets an empty reply.
    std::size_t maxConnections = 1024;
    // A connection made less than this long ago is never closed for a newcomer: its request may
    // still be on its way. It counts from when the client connected (where the system tells),
    // not from when it was accepted: a client that waited in the backlog has waited already.
    std::chrono::milliseconds newcomerGrace{1'000};
    // Connections beyond the cap being answered with 503, at most.
    std::size_t maxRefused = 64;
};

// The connections served at once: `maxConnections`, but never more than half the process's
// descriptors, since each connection may hold a socket and the file it is sent; the other half
// stays for the rest of the application.
std::size_t connectionCap(const ServerLimits& limits);

} // namespace velmora
