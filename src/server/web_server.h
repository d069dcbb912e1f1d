#pragma once

#include "browser_opener.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr unsigned short previewPort = 8060;
inline constexpr std::string_view previewUrl = "http://localhost:8060";

// What one client may cost the server. A stalled or hostile client loses its connection instead
// of holding memory or a socket forever; the defaults leave real browsers well clear.
struct ServerLimits {
    // A keep-alive connection with no request started is closed after this long.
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
    // silent for longer than `newcomerGrace`, oldest first. With none, it is answered "503 Service
    // Unavailable" with Retry-After once its request is read, up to `maxRefused` at a time;
    // further clients wait in the listen backlog. No client gets an empty reply.
    std::size_t maxConnections = 1024;
    // A connection accepted less than this long ago is never closed for a newcomer: its request
    // may still be on its way.
    std::chrono::milliseconds newcomerGrace{1'000};
    // Connections beyond the cap being answered with 503, at most.
    std::size_t maxRefused = 64;
};

// Serves a generated site folder on 127.0.0.1 and opens it in the browser.
// Socket work runs on a thread of its own, so the caller's thread never waits on the network.
class WebServer {
  public:
    // Port 0 lets the system pick a free port; port() then tells which one was bound.
    explicit WebServer(unsigned short port = previewPort, BrowserOpener opener = openBrowser,
                       ServerLimits limits = {});
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds 127.0.0.1:port, logs "Web server started at http://localhost:<port>" and opens the
    // browser. Throws std::runtime_error when the folder is missing, the port cannot be bound,
    // another program listens on [::1]:port (where browsers look for localhost first) or this
    // server already runs.
    void startServer(const std::string& sitePath);

    // Closes the listening socket, logs "Web server stopped." and returns, without waiting for
    // any client: idle connections are closed, requests in flight finish on the server's thread
    // within the stop grace and their connections close after them. A new start may follow at
    // once. Does nothing when no server runs.
    void stopServer();

    // Tells the open pages that these files of the site (site paths such as "/pages/a.html",
    // "/index.html") were rewritten: a page showing one of them reloads. Callable from any
    // thread; does nothing when no server runs.
    void announceChanges(std::vector<std::string> sitePaths);

    bool isListening() const;
    // The bound port while listening, otherwise the port given to the constructor.
    unsigned short port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
