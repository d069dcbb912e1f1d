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
    // How long stopServer, and the application's exit, wait for the server's thread to answer
    // before taking it for stuck: a site folder on a network or FUSE file system that stopped
    // answering holds the thread in an open or a read for as long as the mount hangs. A stuck
    // server's port is freed at once and its thread left to wind down if the folder ever answers.
    // A fifth of a second keeps a click on Stop Server, and quitting, from feeling like a frozen
    // window, and is still far longer than anything the thread does between two looks at its
    // queue on a disk that answers. A thread taken for stuck that was only slow loses nothing: it
    // winds down as it would have, a moment later, with its port already handed back.
    std::chrono::milliseconds stuckThreadLimit{200};
    // How long starting waits for the site folder to say whether it is there and where it really
    // lies. A local disk answers in microseconds and a network folder that is only slow within a
    // second; one that has not answered in two is taken for a mount that stopped, and the start
    // fails with that said, instead of holding the window until the mount comes back.
    std::chrono::milliseconds siteAnswerLimit{2'000};
    // Request line and header fields together; larger requests get 431.
    std::uint32_t headerLimit = 32 * 1024;
    // Request bodies are read and dropped, never kept; larger ones get 413.
    std::uint64_t bodyLimit = 1024 * 1024;
    // Open connections at most (and never more than the process's descriptors allow: see
    // connectionCap). At the cap a newcomer takes the place of a connection that loses
    // nothing by closing: first one answered and now idle, then one closing after its answer or
    // silent for longer than `newcomerGrace`, oldest first; a silent one is answered "408 Request
    // Timeout" and closed after it. With none, the newcomer is answered "503 Service Unavailable"
    // with Retry-After once its request's header is read, up to `maxRefused` at a time; one that
    // has not finished its header when `newcomerGrace` ends gets the 503 then, one that sent
    // nothing the 408. Further clients wait in the listen backlog. No client gets an empty reply.
    std::size_t maxConnections = 1024;
    // A connection made less than this long ago is never closed for a newcomer: its request may
    // still be on its way. It counts from when the client connected (where the system tells),
    // not from when it was accepted: a client that waited in the backlog has waited already.
    // A newcomer refused for want of a place is answered when its grace ends, whatever it sends.
    std::chrono::milliseconds newcomerGrace{1'000};
    // Connections beyond the cap being answered with 503, at most.
    std::size_t maxRefused = 64;
};

// Descriptors the preview server leaves to the rest of the application, whatever its crowd: the
// window system's connections, the folder watcher, the generator's workers (each reads a note
// and writes its page at once), the log and the libraries' own, with room to spare.
inline constexpr std::size_t applicationDescriptors = 128;

// The connections served at once: `maxConnections`, but never more than the descriptors left
// once everything else the server may hold is counted (see server_limits.cpp for the rule).
std::size_t connectionCap(const ServerLimits& limits);

// The sockets the server's connections may hold at once: one for each connection within the
// cap and each refusal place, and as many again as there are refusal places for connections that
// have given their place up and wait a moment for their client to read the answer (after a 503
// or a 408). A newcomer beyond it closes one of those first, or waits in the backlog.
std::size_t socketCap(const ServerLimits& limits);

} // namespace velmora
